/*
 * Stores one colour and fills the whole widget with it at each paint; a new colour schedules a
 * repaint.
 */
#include "foundation/ui/windows/VeskPopoverBackgroundView.h"

#include <QPainter>

VeskPopoverBackgroundView::VeskPopoverBackgroundView(QWidget* parent) : QWidget(parent) {}

void VeskPopoverBackgroundView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void VeskPopoverBackgroundView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Composed over what lies below, like any other drawing.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A colour with alpha below 255 blends with what is already there.
    painter.fillRect(rect(), m_backgroundColor);
    QWidget::paintEvent(event);
}
