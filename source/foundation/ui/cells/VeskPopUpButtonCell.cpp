/*
 * Picks one of three stored colour sets from the combo box's live state and applies a menu choice
 * to it. The box is held by a QPointer, so once it is destroyed the state reads as normal and
 * choices do nothing.
 */
#include "foundation/ui/cells/VeskPopUpButtonCell.h"

#include <QAbstractItemView>
#include <QComboBox>

VeskPopUpButtonCell::VeskPopUpButtonCell(QComboBox* popUpButton) : m_popUpButton(popUpButton) {}

ButtonStyleAttributes VeskPopUpButtonCell::attributesForCurrentState() const
{
    if (m_popUpButton && !m_popUpButton->isEnabled())
        return m_disabled;
    if (m_popUpButton && m_popUpButton->view() && m_popUpButton->view()->isVisible())
        return m_pressed;
    return m_normal;
}

void VeskPopUpButtonCell::popUpItemAction(int index)
{
    if (!m_popUpButton)
        return;
    m_popUpButton->setCurrentIndex(index);
    m_popUpButton->hidePopup();
}
