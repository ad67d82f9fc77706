/*
 * Dims the canvas around a set of spotlights and draws the glow of a single one. drawOverlay()
 * gathers the outlines, dimmedArea() cuts them out of the canvas rectangle and fillDimmedArea()
 * paints what remains, while drawWithShadow() handles one outline at a time within the shape from
 * glowClip().
 */
#include "annotate/graphics/Overlay.h"

#include "annotate/graphics/GraphicShadow.h"

#include "foundation/ui/images/Painting.h"

#include <QPainter>

QRectF Overlay::drawingBounds() const
{
    if (!canvasView())
        return {};
    return QRectF(QPointF(0, 0), canvasSize());
}

void Overlay::drawWithShadow(QPainter& painter, const QPainterPath& path,
                             const std::function<void(QPainter&)>& stroke) const
{
    const double half = drawingPathLineWidth() / 2.0;
    // Growing by half the line width keeps the whole stroke inside the clip: a 100 x 50 outline
    // with width 4 gives 104 x 54.
    const QRectF glowArea = path.boundingRect().adjusted(-half, -half, half, half);
    // The clip is not undone here; drawContents() calls this between its save and restore.
    painter.setClipPath(glowClip(glowArea), Qt::IntersectClip);
    const double s = Painting::contextScaleFactor(painter);
    GraphicShadow::paint(painter, glowArea, QPointF(0, 0), 2.0 * s, QColor::fromRgbF(0, 0, 0, 0.7f), stroke,
                         m_shadowCache, path, drawingPathLineWidth());
}

void Overlay::drawOverlay(QPainter& painter, const QList<const Overlay*>& overlays, const QSizeF& size)
{
    QList<QPainterPath> spotlights;
    // Null entries are skipped, and a spotlight without an outline adds an empty path that cuts
    // nothing out.
    for (const Overlay* overlay : overlays)
        if (overlay)
            spotlights << overlay->drawingPath();
    fillDimmedArea(painter, dimmedArea(spotlights, size));
}

QPainterPath Overlay::dimmedArea(const QList<QPainterPath>& spotlights, const QSizeF& size)
{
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

QPainterPath Overlay::glowClip(const QRectF& rect) const
{
    QPainterPath clip;
    clip.addRect(rect);
    return clip;
}
