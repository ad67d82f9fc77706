#pragma once

#include "annotate/graphics/Graphic.h"

#include <QPainterPath>

#include <functional>

// A graphic drawn as an outline in the rectangle of its four corner handles
// (0 bottom left, 1 bottom right, 2 top right, 3 top left): shapes and
// spotlights. The outline and the band it is hit along are built on demand and
// kept until the handles or the size change; the outline's line width is the
// stroke width of that moment. The bare class builds no outline.
class OutlinedGraphic : public Graphic
{
    Q_OBJECT
public:
    int numberOfHandles() const override { return 4; }
    int creationSizingHandle() const override { return 2; }
    QString creationCursor() const override { return {}; }
    QStringList keyPathsForValuesAffectingDrawingContents() const override;
    QStringList keyPathsForValuesAffectingDrawingBounds() const override;

    std::optional<QCursor> cursorForHandle(int handle) const override;
    int resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location) override;
    void translateWithDelta(const QPointF& delta, const QPointF& location) override;
    QStringList keyPathsForSettableValues() const override;
    // The outline in the colour, with the subclass's shadow when it has one.
    void drawContents(QPainter& painter, QWidget* view, bool isBeingCreated,
                      bool isBeingEdited) const override;
    void drawSelection(QPainter& painter, QWidget* view) const override;
    bool isContentsUnderPoint(const QPointF& point) const override;
    bool isContentsInRect(const QRectF& rect) const override;
    QStringList keysForValuesToObserveForUndo() const override;
    // Width x height of the outline's bounds, a zero side counted as 1, above 15.
    bool didGetCreated() const override;

    // The outline (empty when the class builds none) and its line width.
    QPainterPath drawingPath() const;
    double drawingPathLineWidth() const;
    // The outline widened to max(10, stroke width).
    QPainterPath hitTestPath() const;
    void setHitTestPath(const QPainterPath& path);
    // The size step's stroke width times the multiplier.
    double strokeWidth() const;

protected:
    OutlinedGraphic() = default;
    // The outline in the rectangle; none in the bare class.
    virtual std::optional<QPainterPath> makeDrawingPath(const QRectF& rect) const;
    // Whether the class builds an outline for the current handles.
    bool hasDrawingPath() const;
    // Draws `stroke` (the outline) with the class's shadow.
    virtual void drawWithShadow(QPainter& painter, const QPainterPath& path,
                                const std::function<void(QPainter&)>& stroke) const = 0;
    void handlesDidChange() override;
    void sizeDidChange() override;

private:
    void discardPaths();

    mutable std::optional<QPainterPath> m_drawingPath;
    mutable double m_lineWidth = 0.0;
    mutable std::optional<QPainterPath> m_hitTestPath;
};
