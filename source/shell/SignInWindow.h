#pragma once

#include "VeskPopoverWindow.h"

// The window that holds the sign-in screen while nobody is signed in. It stands
// where the main window will show its sign-in screen, a panel under the status
// item like it. The screen comes from
// the sign-in module, loaded when the first window is made; without the
// module the window says that sign-in is unavailable.
class SignInWindow : public VeskPopoverWindow
{
    Q_OBJECT
public:
    explicit SignInWindow(QWidget* parent = nullptr);
    ~SignInWindow() override;

    // The sign-in screen, or null when the module could not be loaded.
    QWidget* signInScreen() const { return m_screen; }

private:
    QWidget* m_screen = nullptr;
};
