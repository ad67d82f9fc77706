#pragma once

#include <QRectF>

// Where a text cell puts its one line: its natural height, centred vertically
// in the title rectangle, as wide as that rectangle.
class TextCellCentring
{
public:
    static QRectF centredRect(const QRectF& titleRect, qreal textHeight);
};
