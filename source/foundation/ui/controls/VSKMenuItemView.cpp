/*
 * Builds one menu row from its entry's kind and handles the pointer over it. The constructor picks
 * a layout once, and the two lazily made labels serve the different kinds: one carries text, the
 * other is either the mark or the divider line. Entering an entry row sets the selectable flag and
 * the hover colour, which painting then fills in. A release consults that flag before it runs the
 * action and tells the delegate, so headings and dividers never react to a click.
 */
#include "foundation/ui/controls/VSKMenuItemView.h"

#include "foundation/ui/style/VeskButtonStyleHelper.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The desktop's standard distance between a view and its container's edge.
constexpr int kStandardEdgeSpace = 20;
constexpr int kMarkWidth = 10;
constexpr int kMarkGap = 4;
constexpr int kTitleWidth = 150;
constexpr int kItemVerticalMargin = 3;
constexpr int kSeparatorWidth = 170;
constexpr int kSeparatorTop = 10;

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}
} // namespace

VSKMenuItemView::VSKMenuItemView(VSKMenuItemRef item, QWidget* parent)
    : QWidget(parent), m_item(std::move(item))
{
    setObjectName(QStringLiteral("VSKMenuItemView"));
    setMouseTracking(true);
    // A row without an entry gets no layout and no labels; the event handlers below also allow for
    // it.
    if (!m_item)
        return;
    switch (m_item->menuType()) {
    case VSKMenuItem::VSKMenuItemTypeItem:
        buildItemRow();
        break;
    case VSKMenuItem::VSKMenuItemTypeTitle:
        buildTitleRow();
        break;
    case VSKMenuItem::VSKMenuItemTypeSeparator:
        buildSeparatorRow();
        break;
    default:
        // An unknown kind has no contents.
        break;
    }
}

QColor VSKMenuItemView::hoverColor()
{
    return QColor::fromRgbF(0.09f, 0.44f, 0.85f, 1.0f);
}

QColor VSKMenuItemView::separatorColor()
{
    // The desktop's dark grey (one third white).
    return QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f);
}

QColor VSKMenuItemView::headingTextColor()
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
}

QLabel* VSKMenuItemView::titleTextField()
{
    if (!m_titleTextField) {
        m_titleTextField = new QLabel(this);
        m_titleTextField->setObjectName(QStringLiteral("titleTextField"));
        // Without text interaction the label leaves mouse events unhandled, so a click on the
        // title goes on to the row.
        m_titleTextField->setTextInteractionFlags(Qt::NoTextInteraction);
        m_titleTextField->setAttribute(Qt::WA_TranslucentBackground);
        m_titleTextField->setAutoFillBackground(false);
        m_titleTextField->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // White suits entry rows; a heading row replaces it with grey after making the label.
        setTextColor(m_titleTextField, Qt::white);
        m_titleTextField->setText(m_item ? m_item->menuTitle() : QString());
    }
    return m_titleTextField;
}

QLabel* VSKMenuItemView::accessoryImageView()
{
    if (!m_accessoryImageView) {
        m_accessoryImageView = new QLabel(this);
        m_accessoryImageView->setObjectName(QStringLiteral("accessoryImageView"));
        m_accessoryImageView->setAlignment(Qt::AlignCenter);
    }
    return m_accessoryImageView;
}

void VSKMenuItemView::buildItemRow()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kStandardEdgeSpace, kItemVerticalMargin, 0, kItemVerticalMargin);
    layout->setSpacing(0);
    QLabel* const mark = accessoryImageView();
    mark->setFixedWidth(kMarkWidth);
    const QImage image = VeskButtonStyleHelper::bundleImageNamed(QStringLiteral("selectedMark"));
    if (!image.isNull())
        mark->setPixmap(QPixmap::fromImage(
            image.scaled(kMarkWidth, kMarkWidth, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Read once while building: a later setIsSelected() on the entry does not change a row that
    // already exists.
    mark->setVisible(m_item->isSelected());
    // A hidden mark keeps its place so titles line up.
    QSizePolicy policy = mark->sizePolicy();
    // With the place kept, each title starts at 20 + 10 + 4 = 34 pixels from the row's left edge,
    // whether the mark shows or not.
    policy.setRetainSizeWhenHidden(true);
    mark->setSizePolicy(policy);
    QLabel* const title = titleTextField();
    title->setFixedWidth(kTitleWidth);
    layout->addWidget(mark, 0, Qt::AlignVCenter);
    layout->addSpacing(kMarkGap);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

void VSKMenuItemView::buildTitleRow()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* const title = titleTextField();
    title->setFixedWidth(kTitleWidth);
    setTextColor(title, headingTextColor());
    layout->addWidget(title);
    layout->addStretch(1);
}

void VSKMenuItemView::buildSeparatorRow()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, kSeparatorTop, 0, 0);
    layout->setSpacing(0);
    // The image label doubles as the divider: it has no picture, only a filled background one
    // pixel high. With the top margin of 10 the row is 11 pixels high.
    QLabel* const line = accessoryImageView();
    line->setFixedSize(kSeparatorWidth, 1);
    // Without this the label would not paint its palette's window colour and the line would not be
    // seen.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, separatorColor());
    line->setPalette(palette);
    line->show();
    layout->addWidget(line);
    layout->addStretch(1);
}

void VSKMenuItemView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Headings and dividers ignore the pointer.
    if (!m_item || m_item->menuType() != VSKMenuItem::VSKMenuItemTypeItem)
        return;
    // This is the one place that sets the flag, and it is reached only with an entry of the
    // choosable kind. mouseReleaseEvent relies on that when it uses the item without a null check.
    m_isInSelectableArea = true;
    m_backgroundColor = hoverColor();
    update();
}

void VSKMenuItemView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_isInSelectableArea = false;
    if (m_item && m_item->menuType() == VSKMenuItem::VSKMenuItemTypeItem) {
        m_backgroundColor = Qt::transparent;
        update();
    }
}

void VSKMenuItemView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Qt sends the release to the widget that took the press even if the pointer has moved off it
    // since, so the position is checked as well as the flag. Without a delegate the entry's action
    // does not run either.
    if (!m_delegate || !m_isInSelectableArea || !rect().contains(event->position().toPoint()))
        return;
    // Held, since the delegate may take the menu (and this row) away.
    const VSKMenuItemRef item = m_item;
    // The action runs before the delegate hears of the choice, because the delegate's answer is to
    // close the menu.
    if (item->itemAction())
        item->itemAction()();
    m_delegate->menuViewDidSelectItem(item);
}

void VSKMenuItemView::paintEvent(QPaintEvent* event)
{
    // Children are painted after their parent, so this fill lies behind the mark and the title.
    // The painter ends with the block, before the base class handles the event.
    if (m_backgroundColor.alpha() > 0) {
        QPainter painter(this);
        painter.fillRect(rect(), m_backgroundColor);
    }
    QWidget::paintEvent(event);
}
