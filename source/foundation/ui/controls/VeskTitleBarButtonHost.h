#pragma once

// What a title bar button asks of the title bar it sits in: whether its
// buttons may be enabled now (not while onboarding shows). The main window's
// title bar view implements it.
class VeskTitleBarButtonHost
{
public:
    virtual ~VeskTitleBarButtonHost();
    virtual bool canEnableButtons() const = 0;
};
