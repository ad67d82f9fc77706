#pragma once

#include <QRectF>

class QPainter;
class QAbstractSlider;

// The bar of the video player's slider: a white track 5 points high across the
// bar rectangle, and from its left end a blue part as long as the played
// fraction of the control's width less 8 points (the knob's room).
class VeskSliderCell
{
public:
    void drawBar(QPainter& painter, const QRectF& rect, const QAbstractSlider& slider) const;

    // (value − minimum) / (maximum − minimum); 0 when the range is empty.
    static qreal fraction(const QAbstractSlider& slider);
};
