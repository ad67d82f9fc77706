/*
 * Turns points into a distance and an angle and back into a point, which is how a dragged end is
 * snapped.
 */
#include "annotate/graphics/ArrowGeometry.h"

#include <cmath>
#include <numbers>

double ArrowGeometry::distanceBetweenPoints(const QPointF& a, const QPointF& b)
{
    return std::sqrt((a.x() - b.x()) * (a.x() - b.x()) + (a.y() - b.y()) * (a.y() - b.y()));
}

double ArrowGeometry::angleBetweenPoints(const QPointF& a, const QPointF& b)
{
    // atan2 gets the reversed vector, which the 180 makes up for: from (0, 0) to (0, 10) it is -90
    // + 180 = 90.
    return std::atan2(a.y() - b.y(), a.x() - b.x()) * 180.0 / std::numbers::pi + 180.0;
}

QPointF ArrowGeometry::pointAtDistanceAndAngle(const QPointF& point, double distance, double angle)
{
    const double radians = angle * std::numbers::pi / 180.0;
    return QPointF(point.x() + distance * std::cos(radians), point.y() + distance * std::sin(radians));
}

QPointF ArrowGeometry::snappedTo45Degrees(const QPointF& fixed, const QPointF& mouse)
{
    // A mouse at (10, 1) around (0, 0) is 10.05 away at 5.7 degrees; that rounds to 0, giving
    // (10.05, 0).
    const double distance = distanceBetweenPoints(fixed, mouse);
    // std::round takes halves away from zero.
    const double angle = std::round(angleBetweenPoints(fixed, mouse) / 45.0) * 45.0;
    return pointAtDistanceAndAngle(fixed, distance, angle);
}
