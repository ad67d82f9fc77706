/*
 * Serves shapes spanned by two handles from two cached paths: the outline that gets filled and the
 * hit band derived from it. Drawing, bounds and hit tests pull them through drawingPath() and
 * hitTestPath(), which build them on first use with the subclass's makeDrawingPath(). A change of
 * the handles or the size throws both away through handlesDidChange() and sizeDidChange(), so the
 * next reader rebuilds them.
 */
#include "annotate/graphics/Arrow.h"

#include "annotate/canvas/Cursors.h"
#include "annotate/graphics/ArrowGeometry.h"
#include "annotate/graphics/GraphicShadow.h"
#include "annotate/graphics/PathGeometry.h"

#include "foundation/ui/controls/ModifierKeys.h"
#include "foundation/ui/images/Painting.h"

#include <QPainter>
#include <QTransform>

#include <cmath>
#include <numbers>

QStringList Arrow::keyPathsForValuesAffectingDrawingContents() const
{
    return {colorKey, hasShadowKey};
}
QStringList Arrow::keyPathsForValuesAffectingDrawingBounds() const
{
    return {handlesKey, sizeKey};
}
QStringList Arrow::keyPathsForSettableValues() const
{
    return {colorKey, sizeKey, hasShadowKey};
}
QStringList Arrow::keysForValuesToObserveForUndo() const
{
    return {handlesKey, colorKey, sizeKey};
}

std::optional<QCursor> Arrow::cursorForHandle(int handle) const
{
    if (handle == 0 || handle == 1)
        return Cursors::sharedInstance().resize();
    if (handle == -1)
        return Cursors::openHand();
    return std::nullopt;
}

int Arrow::resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(delta);
    return resizeByMovingHandle(handle, location, ModifierKeys::isShiftDown());
}

int Arrow::resizeByMovingHandle(int handle, const QPointF& location, bool shiftDown)
{
    GraphicHandles ends = handles();
    if (handle == 0)
        ends[0] = location;
    else if (handle == 1)
        ends[1] = location;
    // Replaces the end just set by its snapped position around the other end. With handle 0
    // dragged, fixed is 1 and moved is 0.
    if (shiftDown) {
        const int fixed = handle == 0 ? 1 : 0;
        const int moved = 1 - fixed;
        ends[moved] = ArrowGeometry::snappedTo45Degrees(ends[fixed], location);
    }
    setHandles(ends);
    return handle;
}

void Arrow::translateWithDelta(const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(location);
    GraphicHandles moved = handles();
    moved[0] += delta;
    moved[1] += delta;
    setHandles(moved);
}

QRectF Arrow::drawingBounds() const
{
    // An empty outline must return early, or the margin would turn it into a box around the
    // origin. A size step of 2 gives a margin of 7 + 1 = 8.
    const QPainterPath path = drawingPath();
    if (path.isEmpty())
        return {};
    const double margin = 7.0 + 0.5 * nearestSizeStep(size());
    return path.boundingRect().adjusted(-margin, -margin, margin, margin);
}

void Arrow::drawContents(QPainter& painter, QWidget* view, bool isBeingCreated, bool isBeingEdited) const
{
    Q_UNUSED(view);
    Q_UNUSED(isBeingCreated);
    Q_UNUSED(isBeingEdited);
    const QPainterPath path = drawingPath();
    if (path.isEmpty() || !color().isValid())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto fill = [&](QPainter& target) { target.fillPath(path, color()); };
    if (hasShadow()) {
        // The shadow's lengths grow with the painter's scale factor: at 2 they are (0, 2) and 4.
        const double s = Painting::contextScaleFactor(painter);
        GraphicShadow::paint(painter, path.boundingRect(), QPointF(0.0, s), 2.0 * s,
                             QColor::fromRgbF(0, 0, 0, 0.5f), fill, m_shadowCache, path, 0.0);
    } else {
        fill(painter);
    }
    painter.restore();
}

void Arrow::drawSelection(QPainter&, QWidget*) const {}

bool Arrow::isContentsUnderPoint(const QPointF& point) const
{
    if (hitTestPath().contains(point))
        return true;
    // Needed for the middle of a thick outline, which the band along its edge may not reach.
    return drawingPath().contains(point);
}

bool Arrow::isContentsInRect(const QRectF& rect) const
{
    return PathGeometry::pathIntersectsRect(hitTestPath(), rect);
}

bool Arrow::didGetCreated() const
{
    return ArrowGeometry::distanceBetweenPoints(handle(0), handle(1)) > 7.0;
}

QPainterPath Arrow::drawingPath() const
{
    // The outer optional says whether the outline was built, the inner one whether there is any,
    // so a shape without an outline is not asked again on each call.
    if (!m_drawingPath) {
        std::optional<QPainterPath> made = makeDrawingPath();
        if (made)
            made->setFillRule(Qt::WindingFill);
        m_drawingPath = made;
    }
    return m_drawingPath->value_or(QPainterPath());
}

void Arrow::setDrawingPath(const QPainterPath& path)
{
    m_drawingPath = std::optional<QPainterPath>(path);
    // The band was derived from the former outline; the next hit test derives it again.
    m_hitTestPath.reset();
}

QPainterPath Arrow::hitTestPath() const
{
    if (!m_hitTestPath) {
        const QPainterPath path = drawingPath();
        m_hitTestPath = path.isEmpty() ? QPainterPath() : PathGeometry::hitTestPath(path, 10.0);
    }
    return *m_hitTestPath;
}

void Arrow::setHitTestPath(const QPainterPath& path)
{
    m_hitTestPath = path;
}

std::optional<QPainterPath> Arrow::makeDrawingPath() const
{
    return std::nullopt;
}

QTransform Arrow::frameTransform(const QPointF& start, const QPointF& end, double scale)
{
    const QPointF d = end - start;
    // Turns the local +y axis towards the end point.
    const double angle = -std::atan2(d.x(), d.y()) * 180.0 / std::numbers::pi;
    // QTransform applies the last call first: a point is rotated, scaled, then moved to start. For
    // d = (10, 0) the angle is -90, and at scale 1 local (0, 1) lands on start + (1, 0).
    QTransform transform;
    transform.translate(start.x(), start.y());
    transform.scale(scale, scale);
    transform.rotate(angle);
    return transform;
}

void Arrow::handlesDidChange()
{
    discardPaths();
}
void Arrow::sizeDidChange()
{
    discardPaths();
}

void Arrow::discardPaths()
{
    m_drawingPath.reset();
    m_hitTestPath.reset();
}
