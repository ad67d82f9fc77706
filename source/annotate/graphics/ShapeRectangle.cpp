/*
 * Builds the outline as a closed path along the given rectangle.
 */
#include "annotate/graphics/ShapeRectangle.h"

std::optional<QPainterPath> ShapeRectangle::makeDrawingPath(const QRectF& rect) const
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}
