/*
 * Paints a slider's bar as two rounded fills, the full track first and the played part over it.
 */
#include "foundation/ui/cells/VeskSliderCell.h"

#include <QAbstractSlider>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kBarHeight = 5;
constexpr qreal kBarRadius = 2.5;

void fillBar(QPainter& painter, const QPointF& origin, qreal width, const QColor& color)
{
    if (width <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(origin, QSizeF(width, kBarHeight)), kBarRadius, kBarRadius);
    painter.fillPath(path, color);
}

} // namespace

qreal VeskSliderCell::fraction(const QAbstractSlider& slider)
{
    const int range = slider.maximum() - slider.minimum();
    if (range == 0)
        return 0;
    // The cast comes before the division, since dividing two ints would give 0 for every value
    // between the ends.
    return qreal(slider.value() - slider.minimum()) / range;
}

void VeskSliderCell::drawBar(QPainter& painter, const QRectF& rect, const QAbstractSlider& slider) const
{
    fillBar(painter, rect.topLeft(), rect.width(), Qt::white);
    // A slider 208 wide at half its range gets a blue part of (208 - 8) * 0.5 = 100; at the
    // minimum the width is 0 and fillBar draws nothing.
    fillBar(painter, rect.topLeft(), (slider.width() - 8) * fraction(slider), QColor(0, 0, 255));
}
