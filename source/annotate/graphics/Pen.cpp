/*
 * Stores a stroke's raw points and derives a smoothed curve, its bounds and a hit band from them.
 * Creation, dragging, moving, scaling, decoding and setting by key all end in setPoints(), which
 * rebuilds curve and bounds and drops the band; hitTestPath() makes the band again on demand.
 * newPathFromPoints() thins a copy of the points in a few passes, then runs quadratic curves from
 * midpoint to midpoint with the points as control points.
 */
#include "annotate/graphics/Pen.h"

#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/canvas/Cursors.h"
#include "annotate/graphics/PathGeometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QStringList Pen::keyPathsForValuesAffectingDrawingContents() const
{
    return {colorKey, hasShadowKey};
}
QStringList Pen::keyPathsForValuesAffectingDrawingBounds() const
{
    return {pointsKey, sizeKey};
}
QStringList Pen::keyPathsForSettableValues() const
{
    return {colorKey, sizeKey, hasShadowKey};
}
QStringList Pen::keysForValuesToObserveForUndo() const
{
    return {pointsKey, colorKey, sizeKey};
}

void Pen::initAtPoint(const QPointF& point, QWidget* window)
{
    Graphic::initAtPoint(point, window);
    // Two points are the least newPathFromPoints() accepts; with one there would be no curve to
    // draw or hit.
    setPoints({point, point + QPointF(1.0, 0.0)});
}

void Pen::encodeWithArchiver(KeyedArchiver& archiver) const
{
    Graphic::encodeWithArchiver(archiver);
    archiver.encodePoints(pointsKey, m_points);
}

bool Pen::decodeWithUnarchiver(const KeyedUnarchiver& unarchiver)
{
    if (!Graphic::decodeWithUnarchiver(unarchiver))
        return false;
    const auto points = unarchiver.decodePoints(pointsKey, maximumArchivedPoints + 1);
    // Exactly 200000 points are still accepted; a longer list marks the unarchiver as failed and
    // leaves the pen's points unset.
    if (points && points->size() > maximumArchivedPoints) {
        unarchiver.fail(QStringLiteral("too many points"));
        return false;
    }
    // Without stored points the list is empty and the pen has no curve, so it draws nothing and
    // its bounds are empty.
    setPoints(points.value_or(QList<QPointF>()));
    return !unarchiver.failed();
}

std::optional<QCursor> Pen::cursorForHandle(int handle) const
{
    if (handle == -1)
        return Cursors::openHand();
    return std::nullopt;
}

int Pen::resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(delta);
    QList<QPointF> points = m_points;
    // Each drag step adds the pointer's position itself, so the delta is not needed.
    points.append(location);
    setPoints(points);
    return handle;
}

void Pen::translateWithDelta(const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(location);
    QList<QPointF> points = m_points;
    for (QPointF& point : points)
        point += delta;
    setPoints(points);
}

void Pen::scaleTo(double factor)
{
    QList<QPointF> points = m_points;
    for (QPointF& point : points)
        point = QPointF(point.x() * factor, point.y() * factor);
    setPoints(points);
}

QRectF Pen::drawingBounds() const
{
    if (!m_drawingPath)
        return {};
    // The stored rectangle bounds only the middle line of the stroke; the margin makes room for
    // its thickness and round ends.
    return m_rect.adjusted(-20.0, -20.0, 20.0, 20.0);
}

void Pen::drawContents(QPainter& painter, QWidget* view, bool isBeingCreated, bool isBeingEdited) const
{
    Q_UNUSED(view);
    Q_UNUSED(isBeingEdited);
    const std::optional<QPainterPath> path =
        isBeingCreated ? newPathFromPoints(m_points, true) : m_drawingPath;
    if (!path || !color().isValid())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The curve is a chain of separate subpaths, so line joins do not apply where they meet; the
    // round caps cover those seams.
    painter.setPen(QPen(color(), strokeWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(*path);
    painter.restore();
}

void Pen::drawSelection(QPainter& painter, QWidget* view) const
{
    Q_UNUSED(view);
    if (!m_drawingPath)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(25.0f / 255.0f, 128.0f / 255.0f, 239.0f / 255.0f, 0.8f), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(*m_drawingPath);
    painter.restore();
}

bool Pen::isContentsUnderPoint(const QPointF& point) const
{
    return hitTestPath().contains(point);
}

bool Pen::isContentsInRect(const QRectF& rect) const
{
    return PathGeometry::pathIntersectsRect(hitTestPath(), rect);
}

QPainterPath Pen::hitTestPath() const
{
    if (!m_hitTestPath) {
        m_hitTestPath = m_drawingPath
                            ? PathGeometry::hitTestPath(*m_drawingPath, std::max(10.0, strokeWidth()))
                            : QPainterPath();
    }
    return *m_hitTestPath;
}

double Pen::strokeWidth() const
{
    return strokeWidthForSize(size()) * multiplier();
}

void Pen::setPoints(const QList<QPointF>& points)
{
    // Everything derived from the points changes in the same step as the points, so curve and
    // bounds cannot describe an older list.
    changeValue(pointsKey, [&] {
        m_points = points;
        m_drawingPath = newPathFromPoints(m_points, true);
        m_hitTestPath.reset();
        m_rect = m_drawingPath ? m_drawingPath->boundingRect() : QRectF();
    });
}

QVariant Pen::valueForKey(const QString& key) const
{
    if (key == pointsKey)
        return QVariant::fromValue(m_points);
    return Graphic::valueForKey(key);
}

bool Pen::setValueForKey(const QString& key, const QVariant& value)
{
    if (key == pointsKey) {
        // Only a value holding exactly this list type is taken; others are refused without
        // conversion and the points stay as they were.
        if (value.typeId() != qMetaTypeId<QList<QPointF>>())
            return false;
        setPoints(value.value<QList<QPointF>>());
        return true;
    }
    return Graphic::setValueForKey(key, value);
}

QList<QPointF> Pen::perpendicularDistanceSimplificationOnPoints(const QList<QPointF>& points)
{
    const qsizetype n = points.size();
    if (n <= 2)
        return points;
    QList<QPointF> result;
    result.reserve(n);
    result.append(points.first());
    for (qsizetype i = 1; i <= n - 2; ++i) {
        // The line starts at the last kept point, not at the raw neighbour, because dropped points
        // no longer shape the curve.
        const QPointF a = result.last();
        const QPointF b = points.at(i);
        const QPointF c = points.at(i + 1);
        float distance = 0.0f;
        // Treated apart because the slope below would divide by zero.
        if (static_cast<float>(c.x() - a.x()) == 0.0f) {
            // A vertical line: a point beyond both ends in y is a turning point.
            if ((b.y() > a.y() && b.y() > c.y()) || (b.y() < a.y() && b.y() < c.y())) {
                // The midpoint of a doubled point is the point itself, so the curve runs right
                // into the turn instead of rounding it off.
                result.append(b);
                result.append(b);
                continue;
            }
            distance = static_cast<float>(std::abs(a.x() - b.x()));
        } else {
            const float m = static_cast<float>((c.y() - a.y()) / (c.x() - a.x()));
            // A level line needs the same turning test, here along x.
            if (m == 0.0f) {
                if ((b.x() > a.x() && b.x() > c.x()) || (b.x() < a.x() && b.x() < c.x())) {
                    result.append(b);
                    result.append(b);
                    continue;
                }
                distance = static_cast<float>(std::abs(a.y() - b.y()));
            } else {
                // Distance of b from the line y = m * x + intercept. With a (0, 0) and c (10, 10),
                // b (5, 6) lies 1 / sqrt(2), about 0.71, away and is kept; b (5, 5.5) lies about
                // 0.35 away and is dropped.
                const float intercept = static_cast<float>(c.y() - static_cast<double>(m) * c.x());
                const float denominator = m * m + 1.0f;
                distance = static_cast<float>(std::abs(static_cast<double>(m) * b.x() - b.y() + intercept) /
                                              std::sqrt(static_cast<double>(denominator)));
            }
        }
        // Negated so that a NaN distance keeps the point.
        if (!(distance < simplificationTolerance))
            result.append(b);
    }
    // First and last point survive each pass, so the stroke keeps its ends and at least two points
    // remain.
    result.append(points.last());
    return result;
}

std::optional<QPainterPath> Pen::newPathFromPoints(const QList<QPointF>& points, bool smooth)
{
    if (points.size() < 2)
        return std::nullopt;
    QPainterPath path;
    if (!smooth) {
        path.moveTo(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points.at(i));
        return path;
    }
    QList<QPointF> q = points;
    // Dropping a point changes the lines its neighbours are measured against, so another pass may
    // drop more. A pass that returns as many points or, through doubled turns, more ends the loop.
    for (int pass = 0; pass < maximumSimplificationPasses; ++pass) {
        QList<QPointF> thinner = perpendicularDistanceSimplificationOnPoints(q);
        const bool reduced = thinner.size() < q.size();
        q = std::move(thinner);
        if (!reduced)
            break;
    }
    const auto mid = [](const QPointF& a, const QPointF& b) { return (a + b) / 2.0; };
    const qsizetype k = q.size();
    // For (0, 0), (10, 0), (10, 10) this draws a straight piece to (5, 0), a curve from there to
    // (10, 5) bent towards (10, 0), and a straight piece to (10, 10). With two points the loop is
    // skipped and the two straight halves remain.
    path.moveTo(q.at(0));
    path.quadTo(q.at(0), mid(q.at(0), q.at(1)));
    for (qsizetype j = 2; j <= k - 1; ++j) {
        path.moveTo(mid(q.at(j - 2), q.at(j - 1)));
        path.quadTo(q.at(j - 1), mid(q.at(j - 1), q.at(j)));
    }
    path.moveTo(mid(q.at(k - 2), q.at(k - 1)));
    path.quadTo(q.at(k - 1), q.at(k - 1));
    return path;
}
