#pragma once

#include "foundation/ui/cells/ButtonCell.h"
#include "foundation/ui/style/ButtonStyleAttributes.h"

#include <QMutex>

// The cell of the application's styled buttons: a rounded rectangle filled and
// outlined in the colours of the button's state, and the title in the button
// font in that state's title colour. The style number picks the three state
// colour sets from the appearance table (see setVeskButtonStyle).
class VeskDefaultButtonCell : public ButtonCell
{
public:
    enum Style
    {
        Primary = 0,
        Secondary = 1,
        AlternateSecondary = 2,
        Red = 3,
        WhiteBlueText = 4,
        Green = 5
    };

    // Room left and right of the title inside the rounded outline.
    static constexpr int TitlePadding = 16;

    int veskButtonStyle() const { return m_style; }
    // Stores the style and, for 0 to 5, takes the normal, pressed and disabled
    // colour sets of that style. Primary, secondary, white-blue and green draw
    // a disabled button as an enabled one; the button is dimmed as a whole
    // instead. Any other number is stored and changes nothing.
    void setVeskButtonStyle(int style);
    void setNormal(const ButtonStyleAttributes& normal, const ButtonStyleAttributes& pressed,
                   const ButtonStyleAttributes& disabled);

    ButtonStyleAttributes normalStateAttributes() const;
    ButtonStyleAttributes pressedStateAttributes() const;
    ButtonStyleAttributes disabledStateAttributes() const;
    // Disabled when the button is, else pressed while held down, else normal.
    ButtonStyleAttributes attributesForCurrentState(const QAbstractButton& button) const;

    void drawInterior(QPainter& painter, const QRectF& frame, const QAbstractButton& button) override;
    void drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                   const QAbstractButton& button) override;
    QRectF titleRectForBounds(const QRectF& bounds, const QAbstractButton& button) const override;
    // At least as wide as the title in the button font with the padding on
    // both sides.
    QSize sizeThatFits(const QSize& platformHint, const QAbstractButton& button) const override;

private:
    int m_style = Primary;
    mutable QMutex m_lock;
    ButtonStyleAttributes m_normal;
    ButtonStyleAttributes m_pressed;
    ButtonStyleAttributes m_disabled;
};
