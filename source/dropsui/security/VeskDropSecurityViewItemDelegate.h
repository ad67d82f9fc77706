#pragma once

#include <QString>

class VeskDropSecurityOptionViewController;

// What the option rows and the expiry controllers tell the security window.
class VeskDropSecurityViewItemDelegate
{
public:
    virtual ~VeskDropSecurityViewItemDelegate() = default;

    // A row's input is not valid: the window shows the text as an error.
    virtual void itemControllerDidSendError(QObject* item, const QString& message) = 0;
    virtual void itemControllerDidClearError() = 0;
    // The user chose the row (through its radio button).
    virtual void itemControllerDidChangeRadiobutton(VeskDropSecurityOptionViewController* item,
                                                    bool checked) = 0;
    // The password row's set-password button: save, as the header button does.
    virtual void setPasswordClicked() = 0;
    virtual void showAdvancedExpirationView() = 0;
    virtual void hideAdvancedExpirationView() = 0;
};
