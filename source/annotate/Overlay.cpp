/*
 * Builds a spotlight's outline from its handles and uses that one path for the coloured stroke,
 * the glow, hit testing and the hole in the dimming. drawingPath makes the path on demand and
 * stores it with its line width; hitTestPath derives its band from it and stores that too. A
 * change of handles or size drops both, so the next caller rebuilds them. Drawing happens in two
 * places: drawContents strokes one outline, while the static drawOverlay darkens the canvas around
 * a whole list of them.
 */
#include "Overlay.h"

#include "CornerHandles.h"
#include "GraphicShadow.h"
#include "PathGeometry.h"

#include "Painting.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

QStringList Overlay::keyPathsForValuesAffectingDrawingContents() const
{
    return {colorKey, hasShadowKey};
}
QStringList Overlay::keyPathsForValuesAffectingDrawingBounds() const
{
    return {handlesKey, sizeKey};
}
QStringList Overlay::keyPathsForSettableValues() const
{
    return {colorKey, sizeKey, hasShadowKey};
}
QStringList Overlay::keysForValuesToObserveForUndo() const
{
    return {handlesKey, colorKey, sizeKey};
}

std::optional<QCursor> Overlay::cursorForHandle(int handle) const
{
    return CornerHandles::cursor(handle);
}

int Overlay::resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(location);
    GraphicHandles moved = handles();
    const int result = CornerHandles::resize(moved, handle, delta);
    setHandles(moved);
    return result;
}

void Overlay::translateWithDelta(const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(location);
    GraphicHandles moved = handles();
    CornerHandles::translate(moved, delta);
    setHandles(moved);
}

QRectF Overlay::drawingBounds() const
{
    if (!canvasView())
        return {};
    return QRectF(QPointF(0, 0), canvasSize());
}

void Overlay::drawContents(QPainter& painter, QWidget* view, bool isBeingCreated, bool isBeingEdited) const
{
    Q_UNUSED(view);
    Q_UNUSED(isBeingCreated);
    Q_UNUSED(isBeingEdited);
    const QPainterPath path = drawingPath();
    // The bare class gets an empty path here and so draws nothing.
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
        const double half = drawingPathLineWidth() / 2.0;
        // The stroke is centred on the path, so half its width lies outside: bounds of 100 x 50
        // with a line of 4 give an area of 104 x 54.
        const QRectF glowArea = path.boundingRect().adjusted(-half, -half, half, half);
        // Intersecting keeps whatever clip the painter already has; restore() below takes this one
        // off again.
        painter.setClipPath(glowClip(glowArea), Qt::IntersectClip);
        const double s = Painting::contextScaleFactor(painter);
        GraphicShadow::paint(painter, glowArea, QPointF(0, 0), 2.0 * s, QColor::fromRgbF(0, 0, 0, 0.7f),
                             stroke, m_shadowCache, path, drawingPathLineWidth());
    } else {
        stroke(painter);
    }
    painter.restore();
}

void Overlay::drawSelection(QPainter&, QWidget*) const {}

bool Overlay::isContentsUnderPoint(const QPointF& point) const
{
    return hitTestPath().contains(point);
}

bool Overlay::isContentsInRect(const QRectF& rect) const
{
    return PathGeometry::pathIntersectsRect(hitTestPath(), rect);
}

bool Overlay::didGetCreated() const
{
    return CornerHandles::keptArea(drawingPath().boundingRect()) > 15.0;
}

QPainterPath Overlay::drawingPath() const
{
    // When makeDrawingPath returns nothing the optional stays empty, so each call tries again and
    // the caller gets an empty path.
    if (!m_drawingPath) {
        m_drawingPath = makeDrawingPath(CornerHandles::rect(handles()));
        m_lineWidth = strokeWidth();
    }
    return m_drawingPath.value_or(QPainterPath());
}

double Overlay::drawingPathLineWidth() const
{
    // Called for its side effect: after a discard it rebuilds the path and with it m_lineWidth.
    drawingPath();
    return m_lineWidth;
}

QPainterPath Overlay::hitTestPath() const
{
    // A path put in by setHitTestPath is returned as it is until the next discard. Otherwise a
    // thin outline still gets a band of 10: a stroke of 4 gives 10, one of 14 gives 14.
    if (!m_hitTestPath)
        m_hitTestPath = PathGeometry::hitTestPath(drawingPath(), std::max(10.0, strokeWidth()));
    return *m_hitTestPath;
}

void Overlay::setHitTestPath(const QPainterPath& path)
{
    m_hitTestPath = path;
}

double Overlay::strokeWidth() const
{
    return strokeWidthForSize(size()) * multiplier();
}

void Overlay::drawOverlay(QPainter& painter, const QList<const Overlay*>& overlays, const QSizeF& size)
{
    QList<QPainterPath> spotlights;
    for (const Overlay* overlay : overlays)
        if (overlay)
            spotlights << overlay->drawingPath();
    fillDimmedArea(painter, dimmedArea(spotlights, size));
}

QPainterPath Overlay::dimmedArea(const QList<QPainterPath>& spotlights, const QSizeF& size)
{
    // Two 20 x 20 spotlights sharing a 10 x 10 corner take 700 out of a 100 x 100 canvas, not 800.
    // With no spotlights the whole canvas is dimmed.
    QPainterPath dimmed;
    dimmed.addRect(QRectF(QPointF(0, 0), size));
    // Taking each spotlight out of the area one after the other leaves the
    // rectangle minus their union, however they overlap.
    for (const QPainterPath& spotlight : spotlights)
        dimmed = dimmed.subtracted(spotlight);
    return dimmed;
}

void Overlay::fillDimmedArea(QPainter& painter, const QPainterPath& dimmed)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(dimmed, QColor::fromRgbF(0, 0, 0, 0.33f));
    painter.restore();
}

std::optional<QPainterPath> Overlay::makeDrawingPath(const QRectF&) const
{
    return std::nullopt;
}

QPainterPath Overlay::glowClip(const QRectF& rect) const
{
    QPainterPath clip;
    clip.addRect(rect);
    return clip;
}

void Overlay::handlesDidChange()
{
    discardPaths();
}
void Overlay::sizeDidChange()
{
    discardPaths();
}

void Overlay::discardPaths()
{
    // Both go together because the hit path is derived from the drawing path. m_lineWidth can
    // stay, since drawingPathLineWidth calls drawingPath before reading it.
    m_drawingPath.reset();
    m_hitTestPath.reset();
}
