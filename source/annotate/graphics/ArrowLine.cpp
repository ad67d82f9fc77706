/*
 * Outlines the line as a rectangle built along the local y axis and laid onto the two handles by
 * frameTransform().
 */
#include "annotate/graphics/ArrowLine.h"

#include <QPolygonF>
#include <QTransform>

#include <cmath>

double ArrowLine::strokeWidth() const
{
    return strokeWidthForSize(size()) * multiplier();
}

std::optional<QPainterPath> ArrowLine::makeDrawingPath() const
{
    const QPointF start = handle(0);
    const QPointF d = handle(1) - start;
    const double length = std::hypot(d.x(), d.y());
    const double w = strokeWidth();
    // For a width of 4 from (0, 0) to (10, 0) the corners land at (0, 2), (10, 2), (10, -2) and
    // (0, -2).
    const QPolygonF local = {QPointF(0, 0), QPointF(-w / 2, 0), QPointF(-w / 2, length),
                             QPointF(w / 2, length), QPointF(w / 2, 0)};
    QPainterPath path;
    path.addPolygon(frameTransform(start, handle(1)).map(local));
    path.closeSubpath();
    return path;
}
