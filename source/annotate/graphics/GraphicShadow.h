#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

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
    // The last shadow a graphic painted, reused (moved along, when the outline
    // and the painter only moved by whole device pixels) while the outline, its line
    // width and everything about the painter stay the same (a canvas repaints
    // unchanged graphics far more often than it changes them).
    struct Cache
    {
        QPainterPath path;
        double lineWidth = 0;
        QTransform transform;
        QRectF bounds;
        QPointF offset;
        double blur = 0;
        QColor color;
        qreal ratio = 0;
        QSize device;
        QImage shadow;
        QPoint topLeft;
        // Whether the device's edges cut the shadow: then it is not moved.
        bool clipped = false;
    };

    static void paint(QPainter& painter, const QRectF& bounds, const QPointF& deviceOffset, double deviceBlur,
                      const QColor& color, const std::function<void(QPainter&)>& draw);
    // The same with a cache: `path` and `lineWidth` must determine what `draw`
    // covers.
    static void paint(QPainter& painter, const QRectF& bounds, const QPointF& deviceOffset, double deviceBlur,
                      const QColor& color, const std::function<void(QPainter&)>& draw, Cache& cache,
                      const QPainterPath& path, double lineWidth);

private:
    // Moves the cached shadow when only the place changed; false when it
    // must be made again.
    static bool moveCached(Cache& cache, const QPainter& painter, const QRectF& bounds, double deviceBlur,
                           const QColor& color, const QPainterPath& path, double lineWidth);
};
