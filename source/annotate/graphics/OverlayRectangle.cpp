/*
 * Builds the plain rectangle path, both for the spotlight's outline and for its glow clip.
 */
#include "annotate/graphics/OverlayRectangle.h"

std::optional<QPainterPath> OverlayRectangle::makeDrawingPath(const QRectF& rect) const
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

QPainterPath OverlayRectangle::glowClip(const QRectF& rect) const
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}
