/*
 * Hosts the collection editor in a frameless popup, decides whether an opener's click closes it or
 * shows it for another drop, and works out where it goes. The drop is handed to the editor before
 * the popup is placed, because the height, and so the vertical centring, depends on it. Closing
 * starts a timer, by which the next click can tell a popup closed a moment ago from one long gone.
 */
#include "dropsui/collections/VeskCollectionPopover.h"

#include "dropsui/collections/VeskCollectionEditor.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr qint64 JustClosedMs = 300;
constexpr int Gap = 4;
} // namespace

VeskCollectionPopover::VeskCollectionPopover(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("collectionPopover"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_editor = new VeskCollectionEditor(this);
    m_editor->setPopover(this);
    layout->addWidget(m_editor);
}

VeskCollectionPopover::~VeskCollectionPopover() = default;

bool VeskCollectionPopover::isShownOrJustClosed() const
{
    return isVisible() || (m_hiddenSince.isValid() && m_hiddenSince.elapsed() < JustClosedMs);
}

void VeskCollectionPopover::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    m_hiddenSince.start();
}

bool VeskCollectionPopover::showForDrop(const VSKDropRef& drop, QWidget* view)
{
    // A click outside closes the popup before the opener's button sees it, so
    // a popup closed by that very click counts as shown.
    if (isShownOrJustClosed()) {
        // Past this block only a click for a different drop goes on, so one click moves the popup
        // from one drop to another.
        if (isShown())
            m_editor->closePopover();
        const VSKDropRef current = m_editor->drop();
        if (!drop || drop->slug().isEmpty() || drop == current ||
            (current && current->slug() == drop->slug()))
            return false;
    }
    m_editor->setDrop(drop);
    showRelativeToView(view);
    return true;
}

void VeskCollectionPopover::showRelativeToView(QWidget* view)
{
    m_hiddenSince.invalidate();
    QRect anchor;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (view) {
        anchor = QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
        screen = view->screen() ? view->screen() : screen;
    }
    // Laid out for the mode the editor is about to take.
    m_editor->setFixedHeight(m_editor->drop() ? VeskCollectionEditor::DropModeHeight
                                              : VeskCollectionEditor::CreateOnlyHeight);
    adjustSize();
    const QSize size = sizeHint().expandedTo(m_editor->size());
    // QRect's right() is the last pixel inside, hence the + 1: a view at x 900, 30 wide, puts the
    // popup at 934. If it is 360 wide and the screen ends at 1000, it flips to the left side, at
    // 536.
    QPoint topLeft = anchor.isNull()
                         ? QPoint(0, 0)
                         : QPoint(anchor.right() + 1 + Gap, anchor.center().y() - size.height() / 2);
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (topLeft.x() + size.width() > area.right() + 1 && !anchor.isNull())
            topLeft.setX(anchor.left() - Gap - size.width());
        // The inner qMax keeps the upper bound from falling below the lower one when the popup is
        // larger than the screen; it then sits at the left or top edge.
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() + 1 - size.width())));
        topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    }
    move(topLeft);
    show();
    raise();
    activateWindow();
}
