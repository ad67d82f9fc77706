/*
 * Keeps and paints the drag rectangle; the start point has to be set before setEndPoint(), which
 * measures from it.
 */
#include "annotate/graphics/Selection.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void Selection::setEndPoint(const QPointF& point)
{
    m_endPoint = point;
    // Dragging up or left still gives a positive size: from (10, 40) to (4, 50) the rectangle is
    // (4, 40), 6 by 10.
    m_rect = QRectF(std::min(m_startPoint.x(), point.x()), std::min(m_startPoint.y(), point.y()),
                    std::abs(point.x() - m_startPoint.x()), std::abs(point.y() - m_startPoint.y()));
}

void Selection::drawContents(QPainter& painter, QWidget* view) const
{
    Q_UNUSED(view);
    painter.save();
    const QRectF band = m_rect.translated(0.5, 0.5);
    painter.fillRect(band, QColor::fromRgbF(180.0f / 255.0f, 180.0f / 255.0f, 180.0f / 255.0f, 0.2f));
    painter.setPen(QPen(QColor::fromRgbF(25.0f / 255.0f, 128.0f / 255.0f, 239.0f / 255.0f, 1.0f), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band);
    painter.restore();
}
