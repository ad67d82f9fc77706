/*
 * Zooms by the sign of the wheel's movement, so a large delta still counts as one step, and
 * swallows the event even without a canvas.
 */
#include "annotate/controls/ZoomToggle.h"

#include "annotate/canvas/AnnotateScrollView.h"

#include <QWheelEvent>

ZoomToggle::ZoomToggle(QWidget* parent) : QPushButton(parent) {}

void ZoomToggle::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!m_scrollViewCanvas)
        return;
    const int dy = event->angleDelta().y();
    if (dy > 0)
        m_scrollViewCanvas->setMagnification(m_scrollViewCanvas->magnification() + 0.1);
    else if (dy < 0)
        m_scrollViewCanvas->setMagnification(m_scrollViewCanvas->magnification() - 0.1);
}
