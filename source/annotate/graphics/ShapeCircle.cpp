/*
 * Builds the outline as an ellipse that touches the rectangle's four sides.
 */
#include "annotate/graphics/ShapeCircle.h"

std::optional<QPainterPath> ShapeCircle::makeDrawingPath(const QRectF& rect) const
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}
