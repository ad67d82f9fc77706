#include "DividerView.h"

#include "KivraColors.h"
#include "ViewStyle.h"

#include <QPainter>

void DividerView::paintEvent(QPaintEvent* event)
{
    // Kept on the layer as well, so what reads the layer sees the colour.
    const QColor color = KivraColors::dividerColor();
    if (ViewStyle::backgroundColorLayer(this) != color)
        ViewStyle::setBackgroundColorLayer(this, color);
    QWidget::paintEvent(event);
    QPainter(this).fillRect(rect(), color);
}
