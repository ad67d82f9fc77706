/*
 * Fills the view with a stored colour on each paint; an invalid colour is replaced when set, so
 * painting needs no check.
 */
#include "foundation/ui/controls/VeskBackgroundView.h"

#include <QPainter>

VeskBackgroundView::VeskBackgroundView(QWidget* parent) : QWidget(parent) {}

void VeskBackgroundView::setViewBackgroundColor(const QColor& color)
{
    m_color = color.isValid() ? color : QColor(Qt::transparent);
    update();
}

void VeskBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
}
