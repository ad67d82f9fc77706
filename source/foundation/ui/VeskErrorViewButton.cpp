/*
 * Sets up a flat VeskButton and hands it a VeskErrorViewButtonCell to own.
 */
#include "foundation/ui/VeskErrorViewButton.h"

#include "foundation/ui/VeskErrorViewButtonCell.h"

VeskErrorViewButton::VeskErrorViewButton(QWidget* parent) : VeskButton(parent)
{
    setCell(std::make_unique<VeskErrorViewButtonCell>());
    setFlat(true);
}
