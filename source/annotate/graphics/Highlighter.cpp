/*
 * Draws a highlighter stroke as one filled outline: makeDrawingPath() shapes a bar between the
 * first two handles using strokeWidth(), and drawContents() fills the resulting path with the
 * translucent colour.
 */
#include "annotate/graphics/Highlighter.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

double Highlighter::strokeWidth() const
{
    static constexpr double widths[] = {16.0, 32.0, 48.0};
    return widths[nearestSizeStep(size())];
}

void Highlighter::drawContents(QPainter& painter, QWidget* view, bool isBeingCreated,
                               bool isBeingEdited) const
{
    Q_UNUSED(view);
    Q_UNUSED(isBeingCreated);
    Q_UNUSED(isBeingEdited);
    const QPainterPath path = drawingPath();
    if (path.isEmpty() || !color().isValid())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor translucent = color();
    // This replaces the colour's own alpha instead of multiplying it.
    translucent.setAlphaF(0.3f);
    painter.fillPath(path, translucent);
    painter.restore();
}

std::optional<QPainterPath> Highlighter::makeDrawingPath() const
{
    const QPointF start = handle(0);
    const QPointF d = handle(1) - start;
    const double length = std::hypot(d.x(), d.y());
    const double w = strokeWidth();
    QPainterPath local;
    local.moveTo(-w / 2, 0);
    local.lineTo(-w / 2, length);
    // The control points lie a full width past the end, so the curve bulges three quarters of
    // that: 12 points for a width of 16.
    local.cubicTo(QPointF(-w / 2, length + w), QPointF(w / 2, length + w), QPointF(w / 2, length));
    local.lineTo(w / 2, 0);
    local.cubicTo(QPointF(w / 2, -w), QPointF(-w / 2, -w), QPointF(-w / 2, 0));
    local.closeSubpath();
    return frameTransform(start, handle(1)).map(local);
}
