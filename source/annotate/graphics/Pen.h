#pragma once

#include "annotate/graphics/Graphic.h"

#include <QList>
#include <QPainterPath>

// A freehand stroke: the raw mouse points in drawing order, shown as a smoothed
// curve of constant width with round ends. The points are thinned before the
// curve is built, so points lying almost on the line between their neighbours
// add no wobble; the raw points stay stored. A pen has no handles. Archived with
// "points" (list of points).
class Pen : public Graphic
{
    Q_OBJECT
public:
    static inline const QString pointsKey = QStringLiteral("points");
    // Points closer than this to the line between their neighbours are dropped.
    static constexpr float simplificationTolerance = 0.5f;
    static constexpr int maximumSimplificationPasses = 5;
    static constexpr qsizetype maximumArchivedPoints = 200 * 1000;

    Pen() = default;

    QString archiveClassName() const override { return QStringLiteral("Pen"); }
    int numberOfHandles() const override { return 0; }
    int creationSizingHandle() const override { return -1; }
    QString creationCursor() const override { return QStringLiteral("Toolbar Pen"); }
    QStringList keyPathsForValuesAffectingDrawingContents() const override;
    QStringList keyPathsForValuesAffectingDrawingBounds() const override;

    // The base's creation, then the point and the point 1 to its right, so a
    // click leaves a dot.
    void initAtPoint(const QPointF& point, QWidget* window) override;
    void encodeWithArchiver(KeyedArchiver& archiver) const override;
    bool decodeWithUnarchiver(const KeyedUnarchiver& unarchiver) override;

    int zIndex() const override { return 3; }
    std::optional<QCursor> cursorForHandle(int handle) const override;
    // Appends the location to the points; answers the handle unchanged.
    int resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location) override;
    void translateWithDelta(const QPointF& delta, const QPointF& location) override;
    void scaleTo(double factor) override;
    QStringList keyPathsForSettableValues() const override;
    // rect() grown by 20 points; empty without a curve.
    QRectF drawingBounds() const override;
    void drawContents(QPainter& painter, QWidget* view, bool isBeingCreated,
                      bool isBeingEdited) const override;
    // A thin blue line along the stroke.
    void drawSelection(QPainter& painter, QWidget* view) const override;
    bool isContentsUnderPoint(const QPointF& point) const override;
    bool isContentsInRect(const QRectF& rect) const override;
    QStringList keysForValuesToObserveForUndo() const override;
    // A pen is never taken back.
    bool didGetCreated() const override { return true; }

    const QList<QPointF>& points() const { return m_points; }
    // Stores the points and rebuilds the curve and its bounds.
    void setPoints(const QList<QPointF>& points);

    // The smoothed (or, without `smooth`, plain) curve through the points;
    // nothing for fewer than 2 points.
    static std::optional<QPainterPath> newPathFromPoints(const QList<QPointF>& points, bool smooth);
    // One thinning pass. Turning points on vertical and horizontal lines come
    // back twice so that the curve turns sharply there.
    static QList<QPointF> perpendicularDistanceSimplificationOnPoints(const QList<QPointF>& points);

    // The curve; empty without one.
    QPainterPath drawingPath() const { return m_drawingPath.value_or(QPainterPath()); }
    bool hasDrawingPath() const { return m_drawingPath.has_value(); }
    QPainterPath hitTestPath() const;
    QRectF rect() const { return m_rect; }
    double strokeWidth() const;

    QVariant valueForKey(const QString& key) const override;
    bool setValueForKey(const QString& key, const QVariant& value) override;

private:
    QList<QPointF> m_points;
    mutable std::optional<QPainterPath> m_hitTestPath;
    std::optional<QPainterPath> m_drawingPath;
    QRectF m_rect;
};
