/*
 * Turns a left press into a window move run by the window system, and passes other buttons on to
 * QLabel.
 */
#include "foundation/ui/DraggableImageView.h"

#include <QMouseEvent>
#include <QWindow>

DraggableImageView::DraggableImageView(QWidget* parent) : QLabel(parent) {}

void DraggableImageView::mousePressEvent(QMouseEvent* event)
{
    // Cleared before the button is checked, so a right press after a move reports false.
    m_startedMove = false;
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    if (QWindow* handle = window()->windowHandle())
        m_startedMove = handle->startSystemMove();
    event->accept();
}
