#include "foundation/ui/VeskClearButtonCell.h"

#include <QPainter>

void VeskClearButtonCell::drawInterior(QPainter& painter, const QRectF& frame, const QAbstractButton& button)
{
    // A clear fill over what lies beneath leaves it showing through.
    painter.fillRect(frame, Qt::transparent);
    ButtonCell::drawInterior(painter, frame, button);
}
