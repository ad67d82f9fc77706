/*
 * Turns appearance, hover and press into three colours and paints them as one rounded shape.
 * makeBody asks layers for the colours, then lays fill, tint and outline over one another in that
 * order.
 */
#include "mainwindow/request/CardPillButtonStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor withOpacity(Qt::GlobalColor color, double opacity)
{
    QColor result(color);
    result.setAlphaF(float(opacity));
    return result;
}

} // namespace

CardPillButtonStyle::Layers CardPillButtonStyle::layers(bool pressed) const
{
    // Pressed wins over hovered: a button that is both gets 0.12, not 0.05 or the sum.
    const double tint = pressed ? 0.12 : m_isHovered ? 0.05 : 0.0;
    return {
        m_dark ? withOpacity(Qt::white, 0.14) : QColor(Qt::white),
        withOpacity(Qt::black, tint),
        m_dark ? withOpacity(Qt::white, 0.12) : withOpacity(Qt::black, 0.08),
    };
}

void CardPillButtonStyle::makeBody(QPainter& painter, const QRectF& rect, bool pressed) const
{
    const Layers colours = layers(pressed);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, colours.fill);
    painter.fillPath(shape, colours.tint);
    constexpr double lineWidth = 1.0;
    // A pen of width 1 straddles its path, so insetting by 0.5 keeps the outline inside the
    // rectangle.
    const QRectF inset = rect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    painter.setPen(QPen(colours.border, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inset, m_cornerRadius, m_cornerRadius);
    painter.restore();
}
