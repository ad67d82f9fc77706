/*
 * Offers key events to a controller object before the usual widget handling. Both key handlers try
 * forwardToController and fall back to QWidget only when it returns false, while nextResponder
 * reports the same order, controller before parent.
 */
#include "foundation/ui/controls/VeskBaseView.h"

#include <QCoreApplication>
#include <QKeyEvent>

VeskBaseView::VeskBaseView(QWidget* parent) : QWidget(parent) {}

void VeskBaseView::setViewController(QObject* controller)
{
    m_viewController = controller;
}

QObject* VeskBaseView::nextResponder() const
{
    if (m_viewController && m_viewController != this)
        return m_viewController;
    return isWindow() ? nullptr : parentWidget();
}

bool VeskBaseView::forwardToController(QEvent* event)
{
    QObject* controller = m_viewController;
    if (!controller || controller == this)
        return false;
    // A controller among the parents gets the event as it propagates.
    if (auto* widget = qobject_cast<QWidget*>(controller); widget && widget->isAncestorOf(this))
        return false;
    // A key event arrives already accepted. Clearing that first means a controller that does
    // nothing with it counts as not having taken it.
    event->ignore();
    QCoreApplication::sendEvent(controller, event);
    return event->isAccepted();
}

void VeskBaseView::keyPressEvent(QKeyEvent* event)
{
    if (forwardToController(event))
        return;
    QWidget::keyPressEvent(event);
}

void VeskBaseView::keyReleaseEvent(QKeyEvent* event)
{
    if (forwardToController(event))
        return;
    QWidget::keyReleaseEvent(event);
}
