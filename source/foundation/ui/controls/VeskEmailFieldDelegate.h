#pragma once

#include <QStringList>

class VeskEmailField;

// What an e-mail entry field tells its controller after every change.
class VeskEmailFieldDelegate
{
public:
    virtual ~VeskEmailFieldDelegate() = default;
    // Forget the previous validation error.
    virtual void clearValidation() = 0;
    // Show an error for these entries, which are no e-mail addresses.
    virtual void emailValidationFailed(const QStringList& entries) = 0;
    // The contents changed.
    virtual void emailFieldDidChange(VeskEmailField* field) { (void)field; }
};
