#pragma once

#include "foundation/ui/cells/ButtonCell.h"

// A raised light button: a rounded face with a faint drop shadow, a top-lit
// gradient and a grey outline; the title sits 3 points higher than usual.
class VeskButtonCell : public ButtonCell
{
public:
    void drawInterior(QPainter& painter, const QRectF& frame, const QAbstractButton& button) override;
    QRectF titleRectForBounds(const QRectF& bounds, const QAbstractButton& button) const override;
};
