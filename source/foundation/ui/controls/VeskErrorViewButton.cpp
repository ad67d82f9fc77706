/*
 * Gives the banner's button its own cell and removes the push-button frame.
 */
#include "foundation/ui/controls/VeskErrorViewButton.h"

#include "foundation/ui/cells/VeskErrorViewButtonCell.h"

VeskErrorViewButton::VeskErrorViewButton(QWidget* parent) : VeskButton(parent)
{
    setCell(std::make_unique<VeskErrorViewButtonCell>());
    setFlat(true);
}
