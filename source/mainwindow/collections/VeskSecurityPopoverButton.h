#pragma once

#include <QPushButton>

// A button of the security features popover: flat, and the pointing hand
// while the pointer is over it.
class VeskSecurityPopoverButton : public QPushButton
{
    Q_OBJECT

public:
    explicit VeskSecurityPopoverButton(QWidget* parent = nullptr);
};
