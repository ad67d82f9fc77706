#pragma once

#include "foundation/ui/ButtonCell.h"

// A cell with a clear background: only the image and title are drawn.
class VeskClearButtonCell : public ButtonCell
{
public:
    void drawInterior(QPainter& painter, const QRectF& frame, const QAbstractButton& button) override;
};
