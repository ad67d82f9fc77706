#pragma once

#include "foundation/ui/cells/ButtonCell.h"

// An image button's cell whose title sits one point lower and turns white,
// instead of the greyed text colour, while the button is disabled.
class VeskUpperTitleButtonCel : public ButtonCell
{
public:
    void drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                   const QAbstractButton& button) override;
    QRectF titleRectForBounds(const QRectF& bounds, const QAbstractButton& button) const override;
};
