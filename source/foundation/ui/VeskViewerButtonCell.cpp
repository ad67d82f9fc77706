/*
 * Draws a disabled button's title in the active text colour, so it does not look greyed; enabled
 * buttons use the base drawing.
 */
#include "VeskViewerButtonCell.h"

#include <QAbstractButton>
#include <QPainter>

void VeskViewerButtonCell::drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                                     const QAbstractButton& button)
{
    if (button.isEnabled()) {
        ButtonCell::drawTitle(painter, title, frame, button);
        return;
    }
    // Saved and restored so the font and pen do not leak into later drawing.
    painter.save();
    painter.setFont(button.font());
    painter.setPen(button.palette().color(QPalette::Active, QPalette::ButtonText));
    painter.drawText(frame, Qt::AlignCenter, title);
    painter.restore();
}
