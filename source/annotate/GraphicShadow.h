#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

// Paints a drop shadow under what a drawing step paints: the step is drawn once
// off screen, its coverage becomes the shadow colour, blurred and moved by the
// offset, and is painted before the step itself runs on the painter. Offset and
// blur are in device pixels (the caller scales them by the context's scale
// factor to keep them fixed in its own units); `bounds` are where the step
// paints, in the painter's coordinates. The painter's clip applies to the
// shadow too.
class GraphicShadow
{
public:
    static void paint(QPainter& painter, const QRectF& bounds, const QPointF& deviceOffset, double deviceBlur,
                      const QColor& color, const std::function<void(QPainter&)>& draw);
};
