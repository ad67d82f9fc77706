/*
 * Lets the user tick the collections a drop belongs to, or only name a new one when there is no
 * drop. Showing the widget picks the mode, loads the list and subscribes to pushed changes; hiding
 * it unsubscribes. The list goes from the shared controller through a filter into the member list,
 * and from there into one cell per collection. Pushed changes do not edit cells but update the
 * records and rebuild the rows, since a cell takes its texts when it is made.
 */
#include "dropsui/collections/VeskCollectionEditor.h"

#include "dropsui/client/CollectionsController.h"
#include "dropsui/collections/CollectionsLoadingView.h"
#include "dropsui/collections/VSKCollectionCellView.h"
#include "dropsui/collections/VeskCollectionEditorDelegate.h"
#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "platform/Dispatch.h"
#include "service/VSKAPIv5.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
constexpr int BottomBarHeight = 48;
} // namespace

VeskCollectionEditor::VeskCollectionEditor(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("collectionEditor"));
    setFixedWidth(Width);

    m_scrollView = new QScrollArea(this);
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView = new QWidget();
    m_rows = new QVBoxLayout(m_tableView);
    m_rows->setContentsMargins(12, 0, 12, 0);
    m_rows->setSpacing(0);
    // The stretch keeps a short list at the top. It stays the last layout item, and cellAt() and
    // reloadTable() count on that.
    m_rows->addStretch(1);
    m_scrollView->setWidget(m_tableView);

    m_bottomBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(12, 8, 12, 8);
    m_collectionName = new QLineEdit(m_bottomBar);
    m_collectionName->setObjectName(QStringLiteral("collectionName"));
    m_collectionName->setPlaceholderText(QStringLiteral("Title of new collection"));
    // The placeholder shows whole: a line edit's size takes no account of it.
    m_collectionName->setMinimumWidth(
        m_collectionName->fontMetrics().horizontalAdvance(m_collectionName->placeholderText()) + 16);
    m_addCollectionButton = VeskButtonStyleHelper::defaultCellButton(QStringLiteral("Create"), m_bottomBar);
    VeskButtonStyleHelper::setVeskPrimaryStyle(m_addCollectionButton);
    m_addCollectionButton->setObjectName(QStringLiteral("createNewCollection"));
    m_addCollectionButton->setEnabled(false);
    bar->addWidget(m_collectionName, 1);
    bar->addWidget(m_addCollectionButton);

    // Only an edit by the user enables the button.
    connect(m_collectionName, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_addCollectionButton->setEnabled(!text.isEmpty()); });
    connect(m_collectionName, &QLineEdit::returnPressed, this, [this] { createNewCollection(); });
    connect(m_addCollectionButton, &QPushButton::clicked, this, [this] { addCollectionClicked(); });

    // Made here, after the scroll area, so the first layOut() can already place it above the list.
    loadingView();
    setFixedHeight(m_heightConstraint);
    layOut();
}

VeskCollectionEditor::~VeskCollectionEditor()
{
    // The registered handlers capture this object and must not be called after it is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

CollectionsLoadingView* VeskCollectionEditor::loadingView()
{
    if (!m_loadingView) {
        m_loadingView = new CollectionsLoadingView(this);
        m_loadingView->hide();
        layOut();
    }
    return m_loadingView;
}

// Places the parts by hand, since the loading view has to cover the list. Parts that do not exist
// yet are skipped. With a height below the bar's 48 the list gets height 0, not a negative one.
void VeskCollectionEditor::layOut()
{
    // The list area and the loading view over it take everything above the
    // name field's bar.
    const QRect list(0, 0, width(), qMax(0, height() - BottomBarHeight));
    if (m_scrollView)
        m_scrollView->setGeometry(list);
    if (m_loadingView) {
        m_loadingView->setGeometry(list);
        m_loadingView->raise();
    }
    if (m_bottomBar)
        m_bottomBar->setGeometry(0, height() - BottomBarHeight, width(), BottomBarHeight);
}

void VeskCollectionEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void VeskCollectionEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a window is minimised and
    // restored, and must not reload the editor. The flag pairs each viewWillAppear() with one
    // viewWillDisappear().
    if (!event->spontaneous() && !m_appeared) {
        m_appeared = true;
        viewWillAppear();
    }
}

void VeskCollectionEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && m_appeared) {
        m_appeared = false;
        viewWillDisappear();
    }
}

void VeskCollectionEditor::keyPressEvent(QKeyEvent* event)
{
    // Embedded in a window, Escape is that window's.
    if (event->key() == Qt::Key_Escape && m_popover) {
        event->accept();
        cancelOperation();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VeskCollectionEditor::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_popoverDelegate)
        m_popoverDelegate->mouseEnteredPopover();
}

// Records are compared by slug because a pushed record can be a different object for the same
// item. A null matches nothing, not even another null.
bool VeskCollectionEditor::sameSlug(const VSKDropRef& a, const VSKDropRef& b)
{
    if (!a || !b)
        return false;
    return a->slug() == b->slug();
}

// ---- Showing and hiding

void VeskCollectionEditor::viewWillAppear()
{
    m_collectionName->clear();
    setCreating(true);
    if (m_drop) {
        m_scrollView->show();
        m_heightConstraint = DropModeHeight;
        m_addCollectionButton->show();
        setFixedHeight(m_heightConstraint);
        loadCollections();
    } else {
        m_scrollView->hide();
        m_heightConstraint = CreateOnlyHeight;
        setFixedHeight(m_heightConstraint);
    }
    resetAddButtonTitle();
    m_collectionName->setPlaceholderText(QStringLiteral("Title of new collection"));
    layOut();
    if (m_popover)
        m_popover->adjustSize();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Earlier registrations go first, so that running this again does not make the handlers fire
    // twice.
    center.removeObserver(this);
    if (m_drop) {
        center.addObserver(
            VSKAPIv5::PusherDropUpdatedNotification,
            [this](const Notification& notification) { applyDropUpdate(notification); }, this,
            NotificationCenter::Delivery::Direct);
    } else {
        resetAddButtonTitle();
        m_collectionName->setEnabled(true);
        m_collectionName->setFocus();
    }
    // Collection changes are followed in both modes, drop changes only when there is a drop.
    center.addObserver(
        VSKAPIv5::PusherCollectionUpdatedNotification,
        [this](const Notification& notification) { applyCollectionUpdate(notification); }, this,
        NotificationCenter::Delivery::Direct);
}

void VeskCollectionEditor::viewWillDisappear()
{
    // Observers are told that the editor closed before it drops its own registrations.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(ToggledNotification, {}, {{QStringLiteral("status"), false}});
    center.removeObserver(this);
}

void VeskCollectionEditor::closePopover()
{
    if (m_popover)
        m_popover->hide();
    if (m_popoverDelegate)
        m_popoverDelegate->popoverClosed();
}

void VeskCollectionEditor::cancelOperation()
{
    closePopover();
}

// ---- The list

void VeskCollectionEditor::loadCollections()
{
    m_tableView->hide();
    loadingView()->show();
    m_collections = CollectionsController::shared().collections();
    if (!m_collections.isEmpty()) {
        reloadVisibleCollections();
        return;
    }
    loadingView()->loadingIndicator()->show();
    loadingView()->noResultsTextField()->hide();
    loadingView()->setSpinning(true);
    const QPointer<VeskCollectionEditor> self(this);
    CollectionsController::shared().fetchCollectionsWithCompletion([self] {
        // The work moves to the main thread because it touches widgets, and the guarded pointer is
        // tested there, since the editor may be deleted while the fetch runs.
        Dispatch::onMainThread([self] {
            if (!self)
                return;
            self->m_collections = CollectionsController::shared().collections();
            self->loadingView()->setSpinning(false);
            self->loadingView()->loadingIndicator()->hide();
            // Shown even when collections arrived: the label sits inside the loading view, which
            // updateListVisibility() hides once there is something to list.
            self->loadingView()->noResultsTextField()->show();
            self->reloadVisibleCollections();
            // Tested after the reload, because the filter may have emptied a list that was not
            // empty when fetched. With nothing to tick, the user can type a name straight away.
            if (self->m_collections.isEmpty())
                self->m_collectionName->setFocus();
        });
    });
}

void VeskCollectionEditor::reloadVisibleCollections()
{
    m_tableView->hide();
    loadingView()->show();
    // Dropping null records here matters to makeCell(), which uses the record without a test. The
    // filter must run before the rows are built and the list's visibility is decided.
    m_collections.removeIf(
        [](const VSKDropRef& record) { return !record || !record->canSeeThisCollection(); });
    reloadTable();
    updateListVisibility();
    m_collectionName->setEnabled(true);
}

void VeskCollectionEditor::updateListVisibility()
{
    const bool empty = m_collections.isEmpty();
    m_tableView->setVisible(!empty);
    loadingView()->setVisible(empty);
    if (!empty) {
        // There may be collections but no cells, as reloadTable() builds none without a drop; the
        // scroll bar is then simply set to the top.
        if (auto* first = cellAt(0))
            m_scrollView->ensureWidgetVisible(first, 0, 0);
        else
            m_scrollView->verticalScrollBar()->setValue(0);
    }
}

VSKCollectionCellView* VeskCollectionEditor::cellAt(int row) const
{
    // The last layout item is the stretch and not a cell: with 4 items, rows 0 to 2 are valid and
    // 3 gives null.
    if (row < 0 || row >= m_rows->count() - 1)
        return nullptr;
    return qobject_cast<VSKCollectionCellView*>(m_rows->itemAt(row)->widget());
}

void VeskCollectionEditor::reloadTable()
{
    // The rows are rebuilt from `collections`; the trailing stretch stays.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* cell = item->widget()) {
            // deleteLater() waits for the event loop, as the cell may still be handling an event.
            // Hiding it first keeps the old line from showing beside the new ones.
            cell->hide();
            cell->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so the two are
        // deleted separately.
        delete item;
    }
    // makeCell() reads the drop's collections, so without a drop the table stays empty.
    if (!m_drop)
        return;
    for (int row = 0; row < m_collections.size(); ++row)
        m_rows->insertWidget(row, makeCell(m_collections.at(row)));
}

VSKCollectionCellView* VeskCollectionEditor::makeCell(const VSKDropRef& collection)
{
    bool selected = false;
    for (const VSKDropRef& held : m_drop->collections())
        if (sameSlug(held, collection)) {
            selected = true;
            break;
        }
    // A collection that holds this drop has at least one item, so a count of 0 is raised to 1.
    // This comes before the cell is made, because its constructor writes the count text.
    if (collection->numberOfItems() == 0 && selected)
        collection->setNumberOfItems(1);
    auto* cell = new VSKCollectionCellView(collection, m_drop, m_tableView);
    cell->setFixedHeight(RowHeight);
    cell->setSelected(selected);
    // setSelected() changes only the flag; this brings the checkbox in line.
    cell->updateCheckboxState();
    cell->setDelegate(this);
    return cell;
}

// ---- Pushed changes

void VeskCollectionEditor::applyDropUpdate(const Notification& notification)
{
    const VSKDropRef pushed = notification.object.value<VSKDropRef>();
    if (!pushed || !m_drop || !sameSlug(pushed, m_drop))
        return;
    m_drop = pushed;
    const QPointer<VeskCollectionEditor> self(this);
    Dispatch::asyncMain([self] {
        if (self)
            self->reloadTable();
    });
}

// Reads the list afresh, then writes the pushed name and count into the matching record. The count
// is the number of drops in the pushed collection, so 3 drops show as "3 items".
void VeskCollectionEditor::applyCollectionUpdate(const Notification& notification)
{
    const VSKDropRef pushed = notification.object.value<VSKDropRef>();
    if (!pushed)
        return;
    m_collections = CollectionsController::shared().collections();
    reloadVisibleCollections();
    for (const VSKDropRef& record : std::as_const(m_collections))
        if (sameSlug(record, pushed)) {
            record->setName(pushed->name());
            record->setNumberOfItems(quint64(pushed->dropsInCollection().size()));
            break;
        }
    // The rows built by reloadVisibleCollections() still carry the texts from before the record
    // changed, hence the second rebuild.
    reloadTable();
}
