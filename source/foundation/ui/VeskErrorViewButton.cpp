#include "VeskErrorViewButton.h"

#include "VeskErrorViewButtonCell.h"

VeskErrorViewButton::VeskErrorViewButton(QWidget* parent) : VeskButton(parent)
{
    setCell(std::make_unique<VeskErrorViewButtonCell>());
    setFlat(true);
}
