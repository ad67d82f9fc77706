/*
 * Supplies the redraw bounds and the drop shadow for outlined shapes, both derived from the
 * drawing path.
 */
#include "annotate/graphics/Shape.h"

#include "annotate/graphics/GraphicShadow.h"

#include "foundation/ui/images/Painting.h"

#include <QPainter>

QRectF Shape::drawingBounds() const
{
    // Without this check the margins alone would yield a non-empty box.
    if (!hasDrawingPath())
        return {};
    const double margin = 7.0 + 0.5 * nearestSizeStep(size());
    return drawingPath().boundingRect().adjusted(-margin, -margin, margin, margin);
}

void Shape::drawWithShadow(QPainter& painter, const QPainterPath& path,
                           const std::function<void(QPainter&)>& stroke) const
{
    const double s = Painting::contextScaleFactor(painter);
    // A path's bounding rectangle ignores the pen, so the line width is added to make room for the
    // stroke.
    const double margin = drawingPathLineWidth();
    // One unit down in the graphic's coordinates is +s device pixels on screen.
    GraphicShadow::paint(painter, path.boundingRect().adjusted(-margin, -margin, margin, margin),
                         QPointF(0.0, s), 2.0 * s, QColor::fromRgbF(0, 0, 0, 0.5f), stroke, m_shadowCache,
                         path, drawingPathLineWidth());
}
