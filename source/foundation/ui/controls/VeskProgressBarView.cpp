/*
 * Stores a clamped progress and paints it as a rounded bar inside an outline.
 */
#include "foundation/ui/controls/VeskProgressBarView.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

VeskProgressBarView::VeskProgressBarView(QWidget* parent)
    : QWidget(parent), m_color(QColor::fromRgbF(0.29f, 0.29f, 0.29f, 1.0f))
{
}

void VeskProgressBarView::setProgress(float progress)
{
    // Both comparisons below are false for NaN, which would otherwise pass through the clamp.
    if (std::isnan(progress))
        progress = 0;
    m_progress = progress > 1 ? 1 : (progress < 0 ? 0 : progress);
    update();
}

void VeskProgressBarView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void VeskProgressBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());

    // The one-point pen is centred on its path, so half a point of inset keeps it inside the view.
    const QRectF outline = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal outlineRadius = std::floor(bounds.height() / 2);
    painter.setPen(QPen(m_color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, outlineRadius, outlineRadius);

    const QRectF inner = bounds.adjusted(2, 2, -2, -2);
    const qreal radius = std::floor(inner.height() / 2);
    // In a view of 104 x 12 the inner area is 100 x 8 and the radius 4: progress 0.5 gives 50,
    // while 0.05 gives 5 and is raised to 8.
    const qreal width = std::max(2 * radius, qreal(m_progress) * inner.width());
    QPainterPath bar;
    bar.addRoundedRect(QRectF(inner.topLeft(), QSizeF(width, inner.height())), radius, radius);
    painter.fillPath(bar, m_color);
}
