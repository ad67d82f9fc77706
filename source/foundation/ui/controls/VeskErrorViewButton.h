#pragma once

#include "foundation/ui/controls/VeskButton.h"

// The button of the error banner: borderless, drawn by a VeskErrorViewButtonCell.
class VeskErrorViewButton : public VeskButton
{
    Q_OBJECT

public:
    explicit VeskErrorViewButton(QWidget* parent = nullptr);
};
