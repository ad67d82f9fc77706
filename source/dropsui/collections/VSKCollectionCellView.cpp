/*
 * Shows one collection as a checkbox, name and count, and turns a click into a request to add or
 * remove the drop. The new state is assumed at once: toggleMembership() flips the selection and
 * locks the cell, and the reply either updates the count or flips the selection back, then
 * unlocks. The flags are the truth and the checkbox follows them through queued updates. Replies
 * are handled on the main thread and may arrive after the cell is gone.
 */
#include "dropsui/collections/VSKCollectionCellView.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {
QFont systemFont(int pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}
} // namespace

VSKCollectionCellView::VSKCollectionCellView(const VSKDropRef& collection, const VSKDropRef& drop,
                                             QWidget* parent)
    : QWidget(parent), m_collection(collection), m_slug(drop ? drop->slug() : QString()), m_drop(drop)
{
    setupViews();
}

VSKCollectionCellView::~VSKCollectionCellView() = default;

QString VSKCollectionCellView::countText(quint64 count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("item")
                                                             : QStringLiteral("items"));
}

QLabel* VSKCollectionCellView::title()
{
    if (!m_title) {
        m_title = new QLabel(this);
        m_title->setFont(systemFont(12, QFont::DemiBold));
        m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // A label without text interaction passes mouse presses on to its parent, so a click on
        // the name reaches mousePressEvent() of the cell.
        m_title->setTextInteractionFlags(Qt::NoTextInteraction);
        m_title->setMinimumWidth(0);
        // The ignored width lets a long name be cut off instead of widening the line and pushing
        // the count out.
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return m_title;
}

QLabel* VSKCollectionCellView::dropCount()
{
    if (!m_dropCount) {
        m_dropCount = new QLabel(this);
        m_dropCount->setFont(systemFont(12, QFont::Normal));
        m_dropCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_dropCount->setTextInteractionFlags(Qt::NoTextInteraction);
        m_dropCount->setObjectName(QStringLiteral("collectionCountLabel"));
    }
    return m_dropCount;
}

QCheckBox* VSKCollectionCellView::checkbox()
{
    if (!m_checkbox) {
        m_checkbox = new QCheckBox(this);
        // Clicking a line does not take the keyboard focus away from where the user is typing.
        m_checkbox->setFocusPolicy(Qt::NoFocus);
        // clicked comes from the user's click and not from setChecked(), so updateCheckboxState()
        // cannot set off another request.
        connect(m_checkbox, &QCheckBox::clicked, this, [this] { selectRow(); });
    }
    return m_checkbox;
}

void VSKCollectionCellView::setupViews()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(checkbox(), 0, Qt::AlignVCenter);
    // The title starts 30 from the leading edge whatever the checkbox's width.
    layout->addSpacing(qMax(0, 30 - checkbox()->sizeHint().width()));
    layout->addWidget(title(), 1, Qt::AlignVCenter);
    layout->addSpacing(8);
    layout->addWidget(dropCount(), 0, Qt::AlignVCenter);
    title()->setText(m_collection ? m_collection->name() : QString());
    dropCount()->setText(countText(m_collection ? m_collection->numberOfItems() : 0));
}

// The flag is read when the queued call runs, not when it is queued, so several calls in a row all
// end in the latest state. The guarded pointer covers a cell deleted in between.
void VSKCollectionCellView::updateCheckboxState()
{
    const QPointer<VSKCollectionCellView> self(this);
    Dispatch::asyncMain([self] {
        if (self)
            self->checkbox()->setChecked(self->m_selected);
    });
}

void VSKCollectionCellView::updateCheckboxEnabled()
{
    const QPointer<VSKCollectionCellView> self(this);
    Dispatch::asyncMain([self] {
        if (self)
            self->checkbox()->setEnabled(!self->m_disabled);
    });
}

void VSKCollectionCellView::selectRow()
{
    toggleMembership();
}

void VSKCollectionCellView::mousePressEvent(QMouseEvent* event)
{
    // Only the left button toggles; accepting the press keeps it from travelling on to the parent
    // widget.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        toggleMembership();
        return;
    }
    QWidget::mousePressEvent(event);
}

void VSKCollectionCellView::toggleMembership()
{
    if (!m_collection || m_disabled) {
        // A click on the checkbox itself already flipped it.
        updateCheckboxState();
        return;
    }
    // Set before the request goes out, so a second click is turned away at once, even though the
    // checkbox greys only when the queued update runs.
    m_disabled = true;
    updateCheckboxEnabled();
    m_selected = !m_selected;
    updateCheckboxState();

    const bool added = m_selected;
    const VSKDropRef collection = m_collection;
    const QPointer<VSKCollectionCellView> self(this);
    // The first argument asks for removal, hence the negation: a line just ticked passes false and
    // links the drop.
    VSKAPIv5::shared().linkDropWithCollectionWithDelete(
        !added, m_slug, collection,
        [self, collection, added](std::optional<QVariantMap>, std::optional<PlatformError> error) {
            Dispatch::asyncMain([self, collection, added, error] {
                // The count belongs to the record, which outlives a cell that a
                // reload of the list removed meanwhile.
                if (!error) {
                    const quint64 old = collection->numberOfItems();
                    // The count is unsigned, so removal stops at 0 instead of wrapping round. From
                    // 3, adding gives 4 and removing gives 2.
                    collection->setNumberOfItems(added ? old + 1 : (old > 0 ? old - 1 : 0));
                } else {
                    Log::info(QStringLiteral("[collections] Membership change refused: %1")
                                  .arg(error->debugDescription()));
                }
                if (!self)
                    return;
                if (error) {
                    // Undoes the flip made before the request. The cell is still locked here, so
                    // no click can have changed the selection meanwhile.
                    self->m_selected = !self->m_selected;
                    self->updateCheckboxState();
                } else {
                    self->dropCount()->setText(countText(collection->numberOfItems()));
                }
                self->m_disabled = false;
                self->updateCheckboxEnabled();
            });
        });
}
