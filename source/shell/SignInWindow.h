#pragma once

#include <QWidget>

class VeskAuthController;

// The window that holds the sign-in screen while nobody is signed in. It stands
// where the main window will show its sign-in screen.
class SignInWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SignInWindow(QWidget* parent = nullptr);
    ~SignInWindow() override;

    VeskAuthController* authController() const { return m_auth; }

private:
    VeskAuthController* m_auth = nullptr;
};
