/*
 * Lets the user resize, move and nudge a crop rectangle held by eight handles, and draws it. The
 * handles run counter-clockwise from the bottom left in y-up coordinates, corners at even numbers
 * and side middles at odd ones. A drag starts with mouseDownOnHandle(), whose stored offset
 * resizeByMovingHandle() and translateWithDelta() then use. Changes end in setHandles(), which
 * derives the rectangle from the corners and asks for a redraw; the limits come from the canvas
 * when there is one.
 */
#include "annotate/graphics/Crop.h"

#include "annotate/canvas/AnnotationWindow.h"
#include "annotate/canvas/Cursors.h"
#include "annotate/graphics/CornerHandles.h"
#include "annotate/graphics/PathGeometry.h"

#include "foundation/ui/controls/ModifierKeys.h"
#include "foundation/ui/images/Painting.h"
#include "foundation/ui/style/ViewStyle.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWidget>

#include <algorithm>
#include <utility>

Crop::Crop(QObject* parent) : QObject(parent) {}

void Crop::initAtPoint(const QPointF& point, QWidget* window)
{
    // Set before the handles, because setHandles() finds the canvas through it.
    m_window = window;
    GraphicHandles handles;
    for (int i = 0; i < numberOfHandles; ++i)
        handles[i] = point;
    setHandles(handles);
}

QWidget* Crop::window() const
{
    return m_window.data();
}
AnnotationWindow* Crop::windowController() const
{
    return AnnotationWindow::of(m_window.data());
}

QWidget* Crop::canvasView() const
{
    const AnnotationWindow* host = windowController();
    return host ? host->canvasView() : nullptr;
}

void Crop::setHandles(const GraphicHandles& handles)
{
    m_handles = handles;
    // Handles 0, 2 and 6 alone define the rectangle, so a caller must keep the other five
    // consistent with them.
    m_rect = QRectF(handles[0].x(), handles[0].y(), handles[2].x() - handles[0].x(),
                    handles[6].y() - handles[0].y());
    if (QWidget* canvas = canvasView())
        canvas->update();
    emit needsDisplay();
}

QPointF Crop::aligned(const QPointF& point) const
{
    if (const QWidget* canvas = canvasView())
        return ViewStyle::alignToNearestPixel(canvas, point);
    return ViewStyle::alignToNearestPixel(point, 1.0);
}

void Crop::setHandlesFromEdges(double left, double right, double bottom, double top)
{
    // Only the middles are aligned; the edges are stored as given. For 10 to 21 the middle is 15.5
    // before alignment.
    const QPointF middle = aligned(QPointF(left + (right - left) / 2.0, bottom + (top - bottom) / 2.0));
    GraphicHandles handles = m_handles;
    handles[0] = QPointF(left, bottom);
    handles[2] = QPointF(right, bottom);
    handles[4] = QPointF(right, top);
    handles[6] = QPointF(left, top);
    handles[1] = QPointF(middle.x(), bottom);
    handles[3] = QPointF(right, middle.y());
    handles[5] = QPointF(middle.x(), top);
    handles[7] = QPointF(left, middle.y());
    setHandles(handles);
}

void Crop::setHandlesFromRect(const QRectF& rect)
{
    setHandlesFromEdges(rect.x(), rect.x() + rect.width(), rect.y(), rect.y() + rect.height());
}

QPainterPath Crop::handlePath(int handle, const QPointF& point)
{
    // One mark per handle in handle order, relative to the handle's point and reaching inwards:
    // 18-point angles at the corners, 18-point bars at the middles, 4 thick.
    static const QList<QPolygonF> marks = {
        {{0, 0}, {18, 0}, {18, 4}, {4, 4}, {4, 18}, {0, 18}},
        {{0, 0}, {9, 0}, {9, 4}, {-9, 4}, {-9, 0}},
        {{0, 0}, {0, 18}, {-4, 18}, {-4, 4}, {-18, 4}, {-18, 0}},
        {{0, 0}, {0, 9}, {-4, 9}, {-4, -9}, {0, -9}},
        {{0, 0}, {-18, 0}, {-18, -4}, {-4, -4}, {-4, -18}, {0, -18}},
        {{0, 0}, {9, 0}, {9, -4}, {-9, -4}, {-9, 0}},
        {{0, 0}, {18, 0}, {18, -4}, {4, -4}, {4, -18}, {0, -18}},
        {{0, 0}, {0, 9}, {4, 9}, {4, -9}, {0, -9}},
    };
    QPainterPath path;
    path.moveTo(point);
    if (handle < 0 || handle >= numberOfHandles)
        return path;
    path = QPainterPath();
    path.addPolygon(marks.at(handle).translated(point));
    path.closeSubpath();
    return path;
}

QRectF Crop::hitRectForHandle(int handle) const
{
    if (handle < 0 || handle >= numberOfHandles)
        return {};
    // A corner mark of 18 by 18 becomes a 30 by 30 target: for handle 0 at (100, 100) it runs from
    // 94 to 124 both ways.
    return handlePath(handle, m_handles[handle]).boundingRect().adjusted(-6, -6, 6, 6);
}

int Crop::handleUnderPoint(const QPointF& point) const
{
    // The handles come before the inside test because their marks lie inside the rectangle; where
    // targets overlap, the lowest number wins.
    for (int i = 0; i < numberOfHandles; ++i) {
        if (PathGeometry::pointInRect(point, hitRectForHandle(i)))
            return i;
    }
    if (PathGeometry::pointInRect(point, m_rect))
        return -1;
    // Outside, a point goes to the handle of its region. For a rectangle from (10, 10) to (110,
    // 60), the point (5, 80) is to the left and above, which gives 6.
    const QRectF r = m_rect.normalized();
    const bool below = point.y() < r.top();
    const bool above = point.y() > r.bottom();
    if (point.x() < r.left())
        return below ? 0 : above ? 6 : 7;
    if (point.x() > r.right())
        return below ? 2 : above ? 4 : 3;
    return below ? 1 : above ? 5 : -1;
}

void Crop::mouseDownOnHandle(int handle, const QPointF& location)
{
    // This offset is added in resizeByMovingHandle(), the other one subtracted in
    // translateWithDelta(), hence the opposite signs. A handle at (100, 50) pressed at (103, 48)
    // stores (-3, 2), so it does not jump to the mouse.
    if (handle >= 0 && handle < numberOfHandles)
        m_mouseDownOffset = m_handles[handle] - location;
    else
        m_mouseDownOffset = location - m_handles[0];
}

QRectF Crop::boundsIn(const QWidget* view) const
{
    if (canvasView())
        return canvasBounds();
    return view ? QRectF(QPointF(0, 0), QSizeF(view->size())) : QRectF();
}

QRectF Crop::canvasBounds() const
{
    if (const AnnotationWindow* host = windowController(); host && host->canvasView())
        return QRectF(QPointF(0, 0), host->canvasSize());
    return {};
}

int Crop::resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(delta);
    // Worked out from the mouse position, not from summed deltas, so after a drag past the canvas
    // edge the handle follows again where the mouse returns.
    QPointF target = location + m_mouseDownOffset;
    const QRectF bounds = canvasBounds();
    if (canvasView()) {
        target.setX(std::clamp(target.x(), 0.0, bounds.width()));
        target.setY(std::clamp(target.y(), 0.0, bounds.height()));
    }
    double left = m_handles[0].x();
    double right = m_handles[2].x();
    double bottom = m_handles[0].y();
    double top = m_handles[6].y();
    if (handle == 2 || handle == 3 || handle == 4)
        right = target.x();
    else if (handle == 0 || handle == 6 || handle == 7)
        left = target.x();
    // Handle 7 dragged to x 40 with the right side at 30 gives 30 to 40 and goes on as handle 3.
    // This comes before the vertical part, so a corner dragged past both sides turns twice: 0 to
    // 2, then 2 to 4.
    if (left > right) {
        std::swap(left, right);
        static const std::pair<int, int> turned[] = {{0, 2}, {4, 6}, {3, 7}};
        for (const auto& [a, b] : turned) {
            if (handle == a) {
                handle = b;
                // Without this the next test would turn the handle straight back.
                break;
            }
            if (handle == b) {
                handle = a;
                break;
            }
        }
    }
    if (handle == 0 || handle == 1 || handle == 2)
        bottom = target.y();
    else if (handle == 4 || handle == 5 || handle == 6)
        top = target.y();
    if (bottom > top) {
        std::swap(bottom, top);
        static const std::pair<int, int> turned[] = {{0, 6}, {2, 4}, {1, 5}};
        for (const auto& [a, b] : turned) {
            if (handle == a) {
                handle = b;
                break;
            }
            if (handle == b) {
                handle = a;
                break;
            }
        }
    }
    setHandlesFromEdges(left, right, bottom, top);
    return handle;
}

void Crop::translateWithDelta(const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(delta);
    const double w = m_rect.width();
    const double h = m_rect.height();
    QPointF origin = location - m_mouseDownOffset;
    if (canvasView()) {
        const QRectF b = canvasBounds();
        // With a canvas 100 wide, a crop 30 wide and an offset of 10, a mouse at 95 gives an
        // origin of 85; the crop would end at 115, so the origin becomes 70.
        if (origin.x() < 0 || location.x() <= b.x())
            origin.setX(0);
        else if (origin.x() + w > b.width() || location.x() >= b.x() + b.width())
            origin.setX(b.width() - w);
        if (origin.y() < 0 || location.y() <= b.y())
            origin.setY(0);
        else if (origin.y() + h > b.height() || location.y() >= b.y() + b.height())
            origin.setY(b.height() - h);
    }
    setHandlesFromRect(QRectF(origin, QSizeF(w, h)));
}

void Crop::scaleTo(double factor)
{
    // Scales about the origin, middles included, with neither realigning nor canvas limits.
    GraphicHandles handles = m_handles;
    for (int i = 0; i < numberOfHandles; ++i)
        handles[i] = QPointF(handles[i].x() * factor, handles[i].y() * factor);
    setHandles(handles);
}

void Crop::nudgeWithDelta(const QPointF& delta)
{
    nudgeWithDelta(delta, ModifierKeys::isShiftDown());
}

void Crop::nudgeWithDelta(const QPointF& delta, bool shiftDown)
{
    const QPointF step = shiftDown ? delta * 10.0 : delta;
    QRectF moved = m_rect.translated(step);
    if (canvasView()) {
        const QRectF b = canvasBounds();
        // A 10-wide crop at 85 on a canvas 100 wide, nudged right with Shift, reaches 95 and is
        // set back to 90.
        if (moved.x() < 0)
            moved.moveLeft(0);
        else if (moved.x() + moved.width() > b.width())
            moved.moveLeft(b.width() - moved.width());
        if (moved.y() < 0)
            moved.moveTop(0);
        else if (moved.y() + moved.height() > b.height())
            moved.moveTop(b.height() - moved.height());
    }
    setHandlesFromRect(moved);
}

bool Crop::handleKeyPress(QKeyEvent* event)
{
    if (!event)
        return false;
    // An arrow key counts as handled even when the canvas edge stops the crop.
    const bool shift = ModifierKeys::isShiftDown(event->modifiers());
    switch (event->key()) {
    case Qt::Key_Left:
        nudgeWithDelta(QPointF(-1, 0), shift);
        return true;
    case Qt::Key_Right:
        nudgeWithDelta(QPointF(1, 0), shift);
        return true;
    case Qt::Key_Up:
        nudgeWithDelta(QPointF(0, 1), shift);
        return true;
    case Qt::Key_Down:
        nudgeWithDelta(QPointF(0, -1), shift);
        return true;
    default:
        return false;
    }
}

void Crop::drawContents(QPainter& painter, QWidget* view) const
{
    painter.save();
    painter.save();
    QPainterPath dimmed;
    const QRectF bounds = boundsIn(view);
    if (!bounds.isNull())
        dimmed.addRect(bounds);
    dimmed.addRect(m_rect);
    // Odd-even makes the crop a hole in the dimming: with a 100 by 100 canvas and a crop from 20
    // to 60 both ways, (30, 30) lies in both rectangles and stays clear, while (5, 5) lies in one
    // and is darkened.
    dimmed.setFillRule(Qt::OddEvenFill);
    painter.setClipPath(dimmed, Qt::IntersectClip);
    painter.fillPath(dimmed, QColor::fromRgbF(0, 0, 0, 0.33f));
    // Drops the clip, which excludes the crop, before the marks are drawn inside it.
    painter.restore();
    for (int i = 0; i < numberOfHandles; ++i)
        drawHandle(i, painter, view, m_handles[i]);
    painter.restore();
}

void Crop::drawHandle(int handle, QPainter& painter, QWidget* view, const QPointF& point) const
{
    const QPainterPath mark = handlePath(handle, point);
    painter.save();
    painter.fillPath(mark, Qt::black);
    const QRectF within = boundsIn(view);
    Painting::strokeInside(painter, mark, QPen(Qt::white, 1.0), within);
    painter.restore();
}

bool Crop::didGetCreated() const
{
    // A click without a drag counts as 1 by 1 and fails; a flat 11 by 0 counts as 11 and passes.
    return CornerHandles::keptArea(m_rect) > 10.0;
}

std::optional<QCursor> Crop::cursorForHandle(int handle) const
{
    Cursors& cursors = Cursors::sharedInstance();
    switch (handle) {
    case 0:
    case 4:
        return cursors.resizeTopRightBottomLeft();
    case 2:
    case 6:
        return cursors.resizeTopLeftBottomRight();
    case 1:
    case 5:
        return cursors.resizeTopBottom();
    case 3:
    case 7:
        return cursors.resizeLeftRight();
    case -1:
        return Cursors::openHand();
    default:
        return std::nullopt;
    }
}
