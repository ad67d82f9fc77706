#pragma once

#include "foundation/ui/cells/ButtonCell.h"

#include <QColor>
#include <QFont>

// The preferences toolbar's item: a 26-point image above a small centred
// title, dark ("slate800") while the item is on and lighter ("Slate400")
// otherwise. A named colour the application lacks leaves the title in the
// button's own text colour; a missing title face falls back to the
// application font.
class KivraBottomTitleCell : public ButtonCell
{
public:
    KivraBottomTitleCell();

    QRectF imageRectForBounds(const QRectF& bounds, const QAbstractButton& button) const override;
    QRectF titleRectForBounds(const QRectF& bounds, const QAbstractButton& button) const override;
    void drawImage(QPainter& painter, const QRectF& frame, const QAbstractButton& button) override;
    void drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                   const QAbstractButton& button) override;

    // The colour the title takes in the given state; invalid for none.
    static QColor titleColor(bool on);
    static QFont titleFont();
};
