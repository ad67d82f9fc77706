#pragma once

#include "annotate/graphics/GraphicHandles.h"

#include <QCursor>
#include <QRectF>

#include <optional>

class Graphic;

// The four corner handles of rectangle-like graphics (shapes, spotlights,
// pixelation): 0 bottom left, 1 bottom right, 2 top right, 3 top left, in y-up
// coordinates.
class CornerHandles
{
public:
    // Origin handle 0, width handle 1.x - handle 0.x, height handle 3.y - handle 0.y.
    static QRectF rect(const GraphicHandles& handles);
    // Moves handle `handle` by the delta, keeps the corners normalised (handle 0
    // stays the bottom-left corner) and answers the handle the drag continues
    // with, which changes when the rectangle turns over. No minimum size.
    static int resize(GraphicHandles& handles, int handle, const QPointF& delta);
    // Adds the delta to the four corners.
    static void translate(GraphicHandles& handles, const QPointF& delta);
    // The two above on a graphic's own handles, which it is then given back.
    static int resize(Graphic& graphic, int handle, const QPointF& delta);
    static void translate(Graphic& graphic, const QPointF& delta);
    // Diagonal cursors for 0 to 3, the open hand for -1, nothing otherwise.
    static std::optional<QCursor> cursor(int handle);
    // Width times height with a zero side counted as 1.
    static double keptArea(const QRectF& rect);
};
