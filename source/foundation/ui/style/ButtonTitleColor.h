#pragma once

class QAbstractButton;
class QColor;

// Gives a button's current title a colour: centred, in the application font at
// the size of the button's own font (16 points when that font has no point
// size), whatever face the button used before.
class ButtonTitleColor
{
public:
    ButtonTitleColor() = delete;

    static void setTitleColor(QAbstractButton* button, const QColor& color);
};
