#pragma once

#include "foundation/ui/cells/ButtonCell.h"

#include <QFont>

// The error banner's button: a rounded outline in the dark background colour
// and a bold 12-point title in light text, one point higher.
class VeskErrorViewButtonCell : public ButtonCell
{
public:
    VeskErrorViewButtonCell();

    QFont font() const { return m_font; }

    void drawInterior(QPainter& painter, const QRectF& frame, const QAbstractButton& button) override;
    void drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                   const QAbstractButton& button) override;

private:
    QFont m_font;
};
