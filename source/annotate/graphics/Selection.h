#pragma once

#include <QPointF>
#include <QRectF>

class QPainter;
class QWidget;

// The rubber band of a Shift-drag over empty canvas: the normalised rectangle
// between where the drag began and where it is now.
class Selection
{
public:
    QPointF startPoint() const { return m_startPoint; }
    // Does not touch rect().
    void setStartPoint(const QPointF& point) { m_startPoint = point; }
    QPointF endPoint() const { return m_endPoint; }
    // Stores the point and sets rect() from the two points.
    void setEndPoint(const QPointF& point);
    QRectF rect() const { return m_rect; }
    void setRect(const QRectF& rect) { m_rect = rect; }

    // A light grey fill with a 1-point blue outline on pixel centres.
    void drawContents(QPainter& painter, QWidget* view) const;

private:
    QPointF m_endPoint;
    QPointF m_startPoint;
    QRectF m_rect;
};
