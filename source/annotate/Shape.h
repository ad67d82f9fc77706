#pragma once

#include "Graphic.h"

#include <QPainterPath>

// An outlined rectangle or oval with four corner handles (0 bottom left, 1
// bottom right, 2 top right, 3 top left). The outline and the band it is hit
// along are built on demand and kept until the handles or the size change; the
// outline's line width is the stroke width of that moment. The bare class
// builds no outline.
class Shape : public Graphic
{
    Q_OBJECT
public:
    Shape() = default;

    QString archiveClassName() const override { return QStringLiteral("Shape"); }
    int numberOfHandles() const override { return 4; }
    int creationSizingHandle() const override { return 2; }
    QString creationCursor() const override { return {}; }
    QStringList keyPathsForValuesAffectingDrawingContents() const override;
    QStringList keyPathsForValuesAffectingDrawingBounds() const override;

    int zIndex() const override { return 3; }
    std::optional<QCursor> cursorForHandle(int handle) const override;
    int resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location) override;
    void translateWithDelta(const QPointF& delta, const QPointF& location) override;
    QStringList keyPathsForSettableValues() const override;
    // The outline's bounds grown by 7 + half the size step; empty without an outline.
    QRectF drawingBounds() const override;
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
    // The outline in the rectangle; none in the bare class.
    virtual std::optional<QPainterPath> makeDrawingPath(const QRectF& rect) const;
    void handlesDidChange() override;
    void sizeDidChange() override;

private:
    void discardPaths();

    mutable std::optional<QPainterPath> m_drawingPath;
    mutable double m_lineWidth = 0.0;
    mutable std::optional<QPainterPath> m_hitTestPath;
};
