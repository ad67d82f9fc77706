#pragma once

#include <QPainterPath>
#include <QRectF>

// Geometry shared by the outlined graphics: the widened path they are hit along,
// and whether a path meets a rubber-band rectangle.
class PathGeometry
{
public:
    // The path stroked with the width, butt caps, miter joins and miter limit 10.
    static QPainterPath hitTestPath(const QPainterPath& path, double width);

    // Whether the filled path meets the rectangle: no when the bounding boxes do
    // not overlap with a positive area, yes when the path lies wholly inside,
    // otherwise whether the path covers the middle of the part of the rectangle
    // that lies over the path's bounding box (sampled at one pixel, no
    // antialiasing). Main thread: the one-pixel canvas is shared.
    static bool pathIntersectsRect(const QPainterPath& path, const QRectF& rect);

    // The platform's point-in-rectangle rule: minimum edges inside, maximum edges
    // outside (y up or down alike).
    static bool pointInRect(const QPointF& point, const QRectF& rect);
};
