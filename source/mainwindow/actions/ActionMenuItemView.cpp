/*
 * Turns the pointer's entering and leaving of a menu row into calls on the row's controller. The
 * Qt events lead to mouseEntered() and mouseExited(), which do nothing once the guarded controller
 * pointer is null. Entering also walks the parent menu's actions to reset the other rows.
 */
#include "mainwindow/actions/ActionMenuItemView.h"

#include "mainwindow/actions/ActionMenuItemViewController.h"

#include <QMenu>
#include <QWidgetAction>

ActionMenuItemView::ActionMenuItemView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

ActionMenuItemViewDelegate* ActionMenuItemView::delegate() const
{
    return m_delegate.data();
}

void ActionMenuItemView::setDelegate(ActionMenuItemViewController* delegate)
{
    m_delegate = delegate;
}

ActionMenuItemViewController* ActionMenuItemView::controller() const
{
    return m_delegate.data();
}

void ActionMenuItemView::mouseEntered()
{
    ActionMenuItemViewController* own = controller();
    if (!own)
        return;
    own->setBackColor(palette().color(QPalette::Highlight));
    // Every other row of the menu that holds this row goes back to rest.
    if (auto* menu = qobject_cast<QMenu*>(parentWidget())) {
        // The rows are found through the menu's actions; separators and plain actions have no view
        // of this type and are skipped.
        for (QAction* item : menu->actions()) {
            auto* widgetAction = qobject_cast<QWidgetAction*>(item);
            auto* view =
                widgetAction ? qobject_cast<ActionMenuItemView*>(widgetAction->defaultWidget()) : nullptr;
            ActionMenuItemViewController* other = view ? view->controller() : nullptr;
            // The own row is left out because its unhighlight() would clear the back colour set
            // just above.
            if (other && other != own)
                other->unhighlight();
        }
    }
    if (m_delegate)
        m_delegate->highlight();
}

void ActionMenuItemView::mouseExited()
{
    if (m_delegate)
        m_delegate->unhighlight();
    if (ActionMenuItemViewController* own = controller())
        own->setBackColor(QColor());
}

void ActionMenuItemView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    mouseEntered();
}

void ActionMenuItemView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mouseExited();
}
