#pragma once

#include "Graphic.h"

#include <QPainterPath>
#include <QSizeF>

// A spotlight: everything outside every spotlight is dimmed (drawOverlay, once
// for all of them), and each spotlight draws its own coloured outline with an
// inner glow. Handles, resizing, hit testing and the kept-size rule are those of
// shapes; the drawing bounds are the whole canvas, because the dimming reaches
// everywhere. The bare class builds no outline.
class Overlay : public Graphic
{
    Q_OBJECT
public:
    Overlay() = default;

    QString archiveClassName() const override { return QStringLiteral("Overlay"); }
    int numberOfHandles() const override { return 4; }
    int creationSizingHandle() const override { return 2; }
    QString creationCursor() const override { return {}; }
    QStringList keyPathsForValuesAffectingDrawingContents() const override;
    QStringList keyPathsForValuesAffectingDrawingBounds() const override;

    int zIndex() const override { return 2; }
    std::optional<QCursor> cursorForHandle(int handle) const override;
    int resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location) override;
    void translateWithDelta(const QPointF& delta, const QPointF& location) override;
    QStringList keyPathsForSettableValues() const override;
    // (0, 0) and the canvas view's frame size; empty without a canvas.
    QRectF drawingBounds() const override;
    // The outline with its inner glow (the dimming is drawOverlay's).
    void drawContents(QPainter& painter, QWidget* view, bool isBeingCreated,
                      bool isBeingEdited) const override;
    void drawSelection(QPainter& painter, QWidget* view) const override;
    bool isContentsUnderPoint(const QPointF& point) const override;
    bool isContentsInRect(const QRectF& rect) const override;
    QStringList keysForValuesToObserveForUndo() const override;
    bool didGetCreated() const override;

    QPainterPath drawingPath() const;
    double drawingPathLineWidth() const;
    QPainterPath hitTestPath() const;
    void setHitTestPath(const QPainterPath& path);
    double strokeWidth() const;

    // Dims the rectangle (0, 0, size) outside the union of the spotlights with
    // black at alpha 0.33, in one fill.
    static void drawOverlay(QPainter& painter, const QList<const Overlay*>& overlays, const QSizeF& size);
    // drawOverlay's two steps: the canvas minus the spotlights, and its dimming.
    static QPainterPath dimmedArea(const QList<QPainterPath>& spotlights, const QSizeF& size);
    static void fillDimmedArea(QPainter& painter, const QPainterPath& dimmed);

protected:
    virtual std::optional<QPainterPath> makeDrawingPath(const QRectF& rect) const;
    // The clip that keeps the inner glow inside: the rectangle, or the oval in it.
    virtual QPainterPath glowClip(const QRectF& rect) const;
    void handlesDidChange() override;
    void sizeDidChange() override;

private:
    void discardPaths();

    mutable std::optional<QPainterPath> m_drawingPath;
    mutable double m_lineWidth = 0.0;
    mutable std::optional<QPainterPath> m_hitTestPath;
};
