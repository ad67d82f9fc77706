#pragma once

#include <QPointF>

// Small plane geometry for lines between two points, angles in degrees measured
// counter-clockwise from the positive x axis (y up).
class ArrowGeometry
{
public:
    static double distanceBetweenPoints(const QPointF& a, const QPointF& b);
    // The direction from a to b, in (0, 360]: due east is 360, due north 90.
    static double angleBetweenPoints(const QPointF& a, const QPointF& b);
    static QPointF pointAtDistanceAndAngle(const QPointF& point, double distance, double angle);
    // The point at the mouse's distance from `fixed`, turned to the nearest
    // multiple of 45 degrees (halves away from zero).
    static QPointF snappedTo45Degrees(const QPointF& fixed, const QPointF& mouse);
};
