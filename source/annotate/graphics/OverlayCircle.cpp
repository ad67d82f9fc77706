/*
 * Builds the ellipse that fits a given rectangle, both for the spotlight's outline and for its
 * glow clip.
 */
#include "annotate/graphics/OverlayCircle.h"

std::optional<QPainterPath> OverlayCircle::makeDrawingPath(const QRectF& rect) const
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

QPainterPath OverlayCircle::glowClip(const QRectF& rect) const
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}
