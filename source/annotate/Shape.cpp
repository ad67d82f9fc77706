/*
 * Draws and hit tests an outline spanned by corner handles. Moving and resizing only alter the
 * handles; the change hooks then discard the stored paths, and the next request builds them again.
 * drawingPath is the common source for the bounds, the stroke, the hit band and the test for a
 * kept shape, while makeDrawingPath is where a subclass supplies the geometry.
 */
#include "Shape.h"

#include "CornerHandles.h"
#include "GraphicShadow.h"
#include "PathGeometry.h"

#include "Painting.h"

#include <QPainter>

#include <algorithm>

QStringList Shape::keyPathsForValuesAffectingDrawingContents() const
{
    return {colorKey, hasShadowKey};
}
QStringList Shape::keyPathsForValuesAffectingDrawingBounds() const
{
    return {handlesKey, sizeKey};
}
QStringList Shape::keyPathsForSettableValues() const
{
    return {colorKey, sizeKey, hasShadowKey};
}
QStringList Shape::keysForValuesToObserveForUndo() const
{
    return {handlesKey, colorKey, sizeKey};
}

std::optional<QCursor> Shape::cursorForHandle(int handle) const
{
    return CornerHandles::cursor(handle);
}

int Shape::resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(location);
    // CornerHandles edits a copy, and the shape changes only when setHandles receives it.
    GraphicHandles moved = handles();
    const int result = CornerHandles::resize(moved, handle, delta);
    setHandles(moved);
    return result;
}

void Shape::translateWithDelta(const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(location);
    GraphicHandles moved = handles();
    CornerHandles::translate(moved, delta);
    setHandles(moved);
}

QRectF Shape::drawingBounds() const
{
    // Builds the path if it was discarded, so that an empty optional below means there is no
    // outline rather than one not built yet.
    drawingPath();
    if (!m_drawingPath)
        return {};
    // If the nearest size step is 4, the margin is 7 + 2 = 9 on each side.
    const double margin = 7.0 + 0.5 * nearestSizeStep(size());
    return drawingPath().boundingRect().adjusted(-margin, -margin, margin, margin);
}

void Shape::drawContents(QPainter& painter, QWidget* view, bool isBeingCreated, bool isBeingEdited) const
{
    Q_UNUSED(view);
    Q_UNUSED(isBeingCreated);
    Q_UNUSED(isBeingEdited);
    const QPainterPath path = drawingPath();
    if (path.isEmpty() || !color().isValid())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto stroke = [&](QPainter& target) {
        target.setPen(QPen(color(), drawingPathLineWidth(), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        target.setBrush(Qt::NoBrush);
        target.drawPath(path);
    };
    if (hasShadow()) {
        const double s = Painting::contextScaleFactor(painter);
        // The full line width, although the stroke itself reaches only half of it beyond the path:
        // a line of 4 adds 4 per side, of which the stroke covers 2.
        const double margin = drawingPathLineWidth();
        // One unit down in the graphic's coordinates is +s device pixels on screen.
        GraphicShadow::paint(painter, path.boundingRect().adjusted(-margin, -margin, margin, margin),
                             QPointF(0.0, s), 2.0 * s, QColor::fromRgbF(0, 0, 0, 0.5f), stroke, m_shadowCache,
                             path, drawingPathLineWidth());
    } else {
        stroke(painter);
    }
    painter.restore();
}

void Shape::drawSelection(QPainter&, QWidget*) const {}

bool Shape::isContentsUnderPoint(const QPointF& point) const
{
    return hitTestPath().contains(point);
}

bool Shape::isContentsInRect(const QRectF& rect) const
{
    return PathGeometry::pathIntersectsRect(hitTestPath(), rect);
}

bool Shape::didGetCreated() const
{
    // The limit itself is not enough: bounds of 3 x 5 make 15 and fail, 4 x 4 make 16 and pass.
    return CornerHandles::keptArea(drawingPath().boundingRect()) > 15.0;
}

QPainterPath Shape::drawingPath() const
{
    if (!m_drawingPath) {
        m_drawingPath = makeDrawingPath(CornerHandles::rect(handles()));
        m_lineWidth = strokeWidth();
    }
    return m_drawingPath.value_or(QPainterPath());
}

double Shape::drawingPathLineWidth() const
{
    drawingPath();
    return m_lineWidth;
}

QPainterPath Shape::hitTestPath() const
{
    // Goes through drawingPath, so a hit test before the first drawing builds the outline as well.
    if (!m_hitTestPath)
        m_hitTestPath = PathGeometry::hitTestPath(drawingPath(), std::max(10.0, strokeWidth()));
    return *m_hitTestPath;
}

void Shape::setHitTestPath(const QPainterPath& path)
{
    // Stands in for the derived band only until the handles or the size change, when discardPaths
    // drops it.
    m_hitTestPath = path;
}

double Shape::strokeWidth() const
{
    return strokeWidthForSize(size()) * multiplier();
}

std::optional<QPainterPath> Shape::makeDrawingPath(const QRectF&) const
{
    return std::nullopt;
}

void Shape::handlesDidChange()
{
    discardPaths();
}
void Shape::sizeDidChange()
{
    discardPaths();
}

void Shape::discardPaths()
{
    // The hit band is made from the outline, so keeping it alone would leave clicks answering to
    // the old position.
    m_drawingPath.reset();
    m_hitTestPath.reset();
}
