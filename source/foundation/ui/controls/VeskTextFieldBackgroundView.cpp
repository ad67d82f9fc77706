/*
 * Paints a white rounded box and strokes its outline last, so the border lies on top of the fill.
 */
#include "foundation/ui/controls/VeskTextFieldBackgroundView.h"

#include <QPainter>
#include <QPainterPath>

VeskTextFieldBackgroundView::VeskTextFieldBackgroundView(QWidget* parent) : QWidget(parent) {}

void VeskTextFieldBackgroundView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // Inset by half the pen width, so the outline centred on this path stays inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter.fillPath(box, Qt::white);
    painter.setPen(QPen(QColor::fromRgbF(0.227f, 0.412f, 0.671f, 1.0f), 1));
    painter.drawPath(box);
}
