/*
 * Keeps four handles an axis-aligned rectangle while a corner is dragged or the whole is moved.
 * The work is done on a GraphicHandles array; the overloads taking a Graphic copy its handles out,
 * change the copy and set it back in one call. A drag must go on with the handle that resize()
 * returns.
 */
#include "annotate/graphics/CornerHandles.h"

#include "annotate/canvas/Cursors.h"
#include "annotate/graphics/Graphic.h"

#include <utility>

QRectF CornerHandles::rect(const GraphicHandles& handles)
{
    return QRectF(handles[0].x(), handles[0].y(), handles[1].x() - handles[0].x(),
                  handles[3].y() - handles[0].y());
}

int CornerHandles::resize(GraphicHandles& handles, int handle, const QPointF& delta)
{
    QPointF& p0 = handles[0];
    QPointF& p1 = handles[1];
    QPointF& p2 = handles[2];
    QPointF& p3 = handles[3];
    // A corner shares its x with one neighbour and its y with the other, so both must move to keep
    // the sides straight.
    if (handle == 0 || handle == 3) {
        p0.rx() += delta.x();
        p3.rx() += delta.x();
    } else if (handle == 1 || handle == 2) {
        p1.rx() += delta.x();
        p2.rx() += delta.x();
    }
    // Dragging handle 0 of a rectangle from (0, 0) to (10, 10) by (15, 5) puts x at 15, beyond 10:
    // the pairs swap and the drag goes on as handle 1, ending with (10, 5) to (15, 10).
    if (p0.x() > p1.x()) {
        std::swap(p0, p1);
        std::swap(p3, p2);
        static constexpr int turned[] = {1, 0, 3, 2};
        if (handle >= 0 && handle <= 3)
            handle = turned[handle];
    }
    if (handle == 0 || handle == 1) {
        p0.ry() += delta.y();
        p1.ry() += delta.y();
    } else if (handle == 2 || handle == 3) {
        p2.ry() += delta.y();
        p3.ry() += delta.y();
    }
    if (p0.y() > p3.y()) {
        std::swap(p0, p3);
        std::swap(p1, p2);
        static constexpr int turned[] = {3, 2, 1, 0};
        if (handle >= 0 && handle <= 3)
            handle = turned[handle];
    }
    return handle;
}

void CornerHandles::translate(GraphicHandles& handles, const QPointF& delta)
{
    for (int i = 0; i < 4; ++i)
        handles[i] += delta;
}

std::optional<QCursor> CornerHandles::cursor(int handle)
{
    switch (handle) {
    case 0:
    case 2:
        return Cursors::sharedInstance().resizeTopRightBottomLeft();
    case 1:
    case 3:
        return Cursors::sharedInstance().resizeTopLeftBottomRight();
    case -1:
        return Cursors::openHand();
    default:
        return std::nullopt;
    }
}

double CornerHandles::keptArea(const QRectF& rect)
{
    // A flat 20 by 0 rectangle thus counts as 20 instead of 0.
    const double width = rect.width() == 0.0 ? 1.0 : rect.width();
    const double height = rect.height() == 0.0 ? 1.0 : rect.height();
    return width * height;
}

int CornerHandles::resize(Graphic& graphic, int handle, const QPointF& delta)
{
    GraphicHandles moved = graphic.handles();
    const int result = resize(moved, handle, delta);
    graphic.setHandles(moved);
    return result;
}

void CornerHandles::translate(Graphic& graphic, const QPointF& delta)
{
    GraphicHandles moved = graphic.handles();
    translate(moved, delta);
    graphic.setHandles(moved);
}
