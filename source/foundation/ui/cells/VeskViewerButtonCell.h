#pragma once

#include "foundation/ui/cells/ButtonCell.h"

// The viewer's buttons keep their normal title colours while disabled.
class VeskViewerButtonCell : public ButtonCell
{
public:
    void drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                   const QAbstractButton& button) override;
};
