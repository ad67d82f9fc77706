/*
 * Lets widgets reach past this view by hosting them in an overlay that is the view's sibling. The
 * view's own events and the parent's resizes lead to syncOverlay, which brings the overlay's
 * geometry, visibility and stacking, and the hosted widgets' positions, up to date.
 */
#include "foundation/ui/controls/NonClippingNSView.h"

#include <QEvent>

NonClippingNSView::NonClippingNSView(QWidget* parent) : QWidget(parent) {}

NonClippingNSView::~NonClippingNSView()
{
    // The overlay is the parent's child and would outlive this view. If the parent deleted it
    // first, the QPointer is null and the delete does nothing.
    delete m_overlay.data();
}

QWidget* NonClippingNSView::overlay()
{
    if (!m_overlay && parentWidget()) {
        m_overlay = new QWidget(parentWidget());
        m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_overlay->setAttribute(Qt::WA_NoSystemBackground);
        parentWidget()->installEventFilter(this);
        syncOverlay();
    }
    return m_overlay;
}

void NonClippingNSView::addUnclippedWidget(QWidget* widget, const QPoint& pos)
{
    QWidget* host = overlay();
    if (!host || !widget)
        return;
    widget->setParent(host);
    m_unclipped.append({widget, pos});
    syncOverlay();
    widget->show();
}

void NonClippingNSView::syncOverlay()
{
    if (!m_overlay)
        return;
    if (m_overlay->parentWidget() != parentWidget()) {
        m_overlay->setParent(parentWidget());
    }
    if (!parentWidget())
        return;
    m_overlay->setGeometry(parentWidget()->rect());
    m_overlay->setVisible(isVisible());
    m_overlay->raise();
    for (const auto& [widget, pos] : std::as_const(m_unclipped)) {
        // The overlay starts at the parent's origin, so both share coordinates: a view at (40,10)
        // with pos (-5,-8) puts the widget at (35,2).
        if (widget)
            widget->move(this->pos() + pos);
    }
}

bool NonClippingNSView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        syncOverlay();
    return QWidget::eventFilter(watched, event);
}

bool NonClippingNSView::event(QEvent* event)
{
    // The base handles the event first, so the sync reads the state that results from it.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        syncOverlay();
        break;
    default:
        break;
    }
    return handled;
}
