#pragma once

#include "annotate/graphics/OutlinedGraphic.h"

#include <QPainterPath>
#include <QSizeF>

// A spotlight: everything outside every spotlight is dimmed (drawOverlay, once
// for all of them), and each spotlight draws its own coloured outline with an
// inner glow. Handles, resizing, hit testing and the kept-size rule are those of
// shapes; the drawing bounds are the whole canvas, because the dimming reaches
// everywhere. The bare class builds no outline.
class Overlay : public OutlinedGraphic
{
    Q_OBJECT
public:
    Overlay() = default;

    QString archiveClassName() const override { return QStringLiteral("Overlay"); }
    int zIndex() const override { return 2; }
    // (0, 0) and the canvas view's frame size; empty without a canvas.
    QRectF drawingBounds() const override;

    // Dims the rectangle (0, 0, size) outside the union of the spotlights with
    // black at alpha 0.33, in one fill.
    static void drawOverlay(QPainter& painter, const QList<const Overlay*>& overlays, const QSizeF& size);
    // drawOverlay's two steps: the canvas minus the spotlights, and its dimming.
    static QPainterPath dimmedArea(const QList<QPainterPath>& spotlights, const QSizeF& size);
    static void fillDimmedArea(QPainter& painter, const QPainterPath& dimmed);

protected:
    // The outline with its inner glow (the dimming is drawOverlay's).
    void drawWithShadow(QPainter& painter, const QPainterPath& path,
                        const std::function<void(QPainter&)>& stroke) const override;
    // The clip that keeps the inner glow inside: the rectangle, or the oval in it.
    virtual QPainterPath glowClip(const QRectF& rect) const;
};
