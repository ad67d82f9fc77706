#include "foundation/ui/controls/DividerView.h"

#include "foundation/ui/style/KivraColors.h"
#include "foundation/ui/style/ViewStyle.h"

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
