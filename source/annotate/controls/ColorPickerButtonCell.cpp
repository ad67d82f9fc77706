/*
 * Paints the colour button's rounded shape with a fill that depends on the enabled state.
 */
#include "annotate/controls/ColorPickerButtonCell.h"

#include <QPainter>
#include <QPainterPath>

QColor ColorPickerButtonCell::fillColor(bool enabled) const
{
    if (!m_color.isValid())
        return {};
    if (enabled)
        return m_color;
    QColor faded = m_color;
    // This replaces the colour's own alpha and does not multiply it: 0.5 also becomes 0.7.
    faded.setAlphaF(0.7f);
    return faded;
}

void ColorPickerButtonCell::draw(QPainter& painter, const QRectF& frame, bool enabled) const
{
    // The caller goes on painting with the same painter, so its pen and hints are restored at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    const QColor fill = fillColor(enabled);
    if (fill.isValid())
        painter.fillPath(path, fill);
    painter.setPen(QPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.2f), 1));
    painter.drawPath(path);
    painter.restore();
}
