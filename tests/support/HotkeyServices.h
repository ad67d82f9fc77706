#pragma once

#include "foundation/ApplicationServices.h"

#include <QStringList>

#include <functional>

// Application services for the shortcut tests: counts the global-shortcut
// registrations asked for, runs `onRegisterHotkeys` on each (a test binds its
// real hotkeys there) and notes the screenshot command.
class HotkeyServices final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override {}
    void registerHotkeys() override
    {
        ++registrations;
        if (onRegisterHotkeys)
            onRegisterHotkeys();
    }
    void takeScreenshot() override { commands << QStringLiteral("takeScreenshot"); }

    std::function<void()> onRegisterHotkeys;
    int registrations = 0;
    QStringList commands;
};
