#pragma once

#include "foundation/ui/style/ButtonStyleAttributes.h"

#include <QPointer>

class QComboBox;

// What a pop-up button of the application adds to the combo box it serves:
// three colour sets kept for its states (the drawing stays the combo box's),
// and a choice that takes effect at once: the chosen item becomes current, the
// shown title follows it and the menu closes.
class VeskPopUpButtonCell
{
public:
    explicit VeskPopUpButtonCell(QComboBox* popUpButton = nullptr);

    QComboBox* popUpButton() const { return m_popUpButton; }
    void setPopUpButton(QComboBox* popUpButton) { m_popUpButton = popUpButton; }

    // Does nothing: a pop-up button keeps the platform's look.
    void setVeskPopupButtonStyle() {}

    ButtonStyleAttributes normalStateAttributes() const { return m_normal; }
    void setNormalStateAttributes(const ButtonStyleAttributes& attributes) { m_normal = attributes; }
    ButtonStyleAttributes pressedStateAttributes() const { return m_pressed; }
    void setPressedStateAttributes(const ButtonStyleAttributes& attributes) { m_pressed = attributes; }
    ButtonStyleAttributes disabledStateAttributes() const { return m_disabled; }
    void setDisabledStateAttributes(const ButtonStyleAttributes& attributes) { m_disabled = attributes; }
    // Disabled when the pop-up button is, else pressed while its menu is open,
    // else normal.
    ButtonStyleAttributes attributesForCurrentState() const;

    // The action of a chosen menu item.
    void popUpItemAction(int index);

private:
    QPointer<QComboBox> m_popUpButton;
    ButtonStyleAttributes m_normal;
    ButtonStyleAttributes m_pressed;
    ButtonStyleAttributes m_disabled;
};
