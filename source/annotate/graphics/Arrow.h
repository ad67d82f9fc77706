#pragma once

#include "annotate/graphics/Graphic.h"

#include <QPainterPath>

// A graphic from one point to another: handle 0 where the drag started, handle 1
// where it ends (it follows the mouse while the graphic is dragged out). The
// subclasses give the outline, a closed path that is filled: the arrow, the
// line and the highlighter bar. Outline and hit band are built on demand and
// kept until the handles or the size change. The bare class has no outline: it
// draws nothing and is hit nowhere.
class Arrow : public Graphic
{
    Q_OBJECT
public:
    Arrow() = default;

    QString archiveClassName() const override { return QStringLiteral("Arrow"); }
    int numberOfHandles() const override { return 2; }
    int creationSizingHandle() const override { return 1; }
    QString creationCursor() const override { return QStringLiteral("Toolbar Arrow"); }
    QStringList keyPathsForValuesAffectingDrawingContents() const override;
    QStringList keyPathsForValuesAffectingDrawingBounds() const override;

    int zIndex() const override { return 3; }
    std::optional<QCursor> cursorForHandle(int handle) const override;
    // Moves the end to the mouse location, snapped to 45 degrees around the other
    // end while Shift is held. The delta is not used; the handle never changes.
    int resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location) override;
    int resizeByMovingHandle(int handle, const QPointF& location, bool shiftDown);
    void translateWithDelta(const QPointF& delta, const QPointF& location) override;
    QStringList keyPathsForSettableValues() const override;
    QRectF drawingBounds() const override;
    void drawContents(QPainter& painter, QWidget* view, bool isBeingCreated,
                      bool isBeingEdited) const override;
    void drawSelection(QPainter& painter, QWidget* view) const override;
    // The 10-point band around the outline, or inside the filled outline.
    bool isContentsUnderPoint(const QPointF& point) const override;
    bool isContentsInRect(const QRectF& rect) const override;
    QStringList keysForValuesToObserveForUndo() const override;
    // The ends are more than 7 points apart.
    bool didGetCreated() const override;

    // The outline (empty when there is none).
    QPainterPath drawingPath() const;
    void setDrawingPath(const QPainterPath& path);
    QPainterPath hitTestPath() const;
    void setHitTestPath(const QPainterPath& path);

protected:
    virtual std::optional<QPainterPath> makeDrawingPath() const;
    void handlesDidChange() override;
    void sizeDidChange() override;
    // Maps the local frame (start at the origin, running up the y axis) onto the
    // line from `start` to `end`, after scaling it by `scale`.
    static QTransform frameTransform(const QPointF& start, const QPointF& end, double scale = 1.0);

private:
    void discardPaths();

    mutable std::optional<std::optional<QPainterPath>> m_drawingPath;
    mutable std::optional<QPainterPath> m_hitTestPath;
};
