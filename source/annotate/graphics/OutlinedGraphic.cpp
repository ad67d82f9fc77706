/*
 * Draws, hit-tests and measures a graphic from one outline path built out of its corner handles.
 * drawingPath() builds the path on first use and records the line width with it, and hitTestPath()
 * widens that path into a band. Both paths are kept until handlesDidChange() or sizeDidChange()
 * drops them together. Moving and resizing are left to CornerHandles, and subclasses supply the
 * shape and the shadow.
 */
#include "annotate/graphics/OutlinedGraphic.h"

#include "annotate/graphics/CornerHandles.h"
#include "annotate/graphics/PathGeometry.h"

#include <QPainter>

#include <algorithm>

QStringList OutlinedGraphic::keyPathsForValuesAffectingDrawingContents() const
{
    return {colorKey, hasShadowKey};
}
QStringList OutlinedGraphic::keyPathsForValuesAffectingDrawingBounds() const
{
    return {handlesKey, sizeKey};
}
QStringList OutlinedGraphic::keyPathsForSettableValues() const
{
    return {colorKey, sizeKey, hasShadowKey};
}
QStringList OutlinedGraphic::keysForValuesToObserveForUndo() const
{
    return {handlesKey, colorKey, sizeKey};
}

std::optional<QCursor> OutlinedGraphic::cursorForHandle(int handle) const
{
    return CornerHandles::cursor(handle);
}

int OutlinedGraphic::resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(location);
    return CornerHandles::resize(*this, handle, delta);
}

void OutlinedGraphic::translateWithDelta(const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(location);
    CornerHandles::translate(*this, delta);
}

void OutlinedGraphic::drawContents(QPainter& painter, QWidget* view, bool isBeingCreated,
                                   bool isBeingEdited) const
{
    Q_UNUSED(view);
    Q_UNUSED(isBeingCreated);
    Q_UNUSED(isBeingEdited);
    const QPainterPath path = drawingPath();
    if (path.isEmpty() || !color().isValid())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter is a parameter because drawWithShadow() hands this step on, and it may then run
    // on another painter than the one given here.
    const auto stroke = [&](QPainter& target) {
        target.setPen(QPen(color(), drawingPathLineWidth(), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        target.setBrush(Qt::NoBrush);
        target.drawPath(path);
    };
    if (hasShadow())
        drawWithShadow(painter, path, stroke);
    else
        stroke(painter);
    painter.restore();
}

void OutlinedGraphic::drawSelection(QPainter&, QWidget*) const {}

bool OutlinedGraphic::isContentsUnderPoint(const QPointF& point) const
{
    return hitTestPath().contains(point);
}

bool OutlinedGraphic::isContentsInRect(const QRectF& rect) const
{
    return PathGeometry::pathIntersectsRect(hitTestPath(), rect);
}

bool OutlinedGraphic::didGetCreated() const
{
    // An outline 20 wide and 0 high counts as 20 x 1 = 20 and is kept; one of 5 x 3 gives exactly
    // 15 and is not.
    return CornerHandles::keptArea(drawingPath().boundingRect()) > 15.0;
}

QPainterPath OutlinedGraphic::drawingPath() const
{
    // When makeDrawingPath() gives nothing the optional stays empty, so the next call asks again.
    if (!m_drawingPath) {
        m_drawingPath = makeDrawingPath(CornerHandles::rect(handles()));
        m_lineWidth = strokeWidth();
    }
    return m_drawingPath.value_or(QPainterPath());
}

bool OutlinedGraphic::hasDrawingPath() const
{
    // Called for its effect: without it the optional could be empty only because nobody had asked
    // for the outline yet.
    drawingPath();
    return m_drawingPath.has_value();
}

double OutlinedGraphic::drawingPathLineWidth() const
{
    // The width is recorded only when the outline is built, so that has to happen before it is
    // read.
    drawingPath();
    return m_lineWidth;
}

QPainterPath OutlinedGraphic::hitTestPath() const
{
    // A stroke width of 4 still gives a band 10 wide, reaching 5 to either side of the outline, so
    // thin lines can be hit.
    if (!m_hitTestPath)
        m_hitTestPath = PathGeometry::hitTestPath(drawingPath(), std::max(10.0, strokeWidth()));
    return *m_hitTestPath;
}

void OutlinedGraphic::setHitTestPath(const QPainterPath& path)
{
    // The given band holds until the next discardPaths(); the outline is left as it is.
    m_hitTestPath = path;
}

double OutlinedGraphic::strokeWidth() const
{
    return strokeWidthForSize(size()) * multiplier();
}

std::optional<QPainterPath> OutlinedGraphic::makeDrawingPath(const QRectF&) const
{
    return std::nullopt;
}

void OutlinedGraphic::handlesDidChange()
{
    discardPaths();
}
void OutlinedGraphic::sizeDidChange()
{
    discardPaths();
}

void OutlinedGraphic::discardPaths()
{
    // The band is derived from the outline, so both go together. The line width needs no reset,
    // since building the outline sets it again.
    m_drawingPath.reset();
    m_hitTestPath.reset();
}
