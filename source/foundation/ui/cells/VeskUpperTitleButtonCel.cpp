/*
 * Enabled titles go to ButtonCell, while disabled ones are drawn with an explicit white. The
 * one-point shift is added to the base title rectangle without looking at the button's state.
 */
#include "foundation/ui/cells/VeskUpperTitleButtonCel.h"

#include <QAbstractButton>
#include <QPainter>

void VeskUpperTitleButtonCel::drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                                        const QAbstractButton& button)
{
    if (button.isEnabled()) {
        ButtonCell::drawTitle(painter, title, frame, button);
        return;
    }
    drawCentredTitle(painter, title, frame, button, QColor(Qt::white));
}

QRectF VeskUpperTitleButtonCel::titleRectForBounds(const QRectF& bounds, const QAbstractButton& button) const
{
    return ButtonCell::titleRectForBounds(bounds, button).translated(0, 1);
}
