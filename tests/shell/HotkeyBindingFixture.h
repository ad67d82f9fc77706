#pragma once

#include "foundation/ApplicationServices.h"
#include "foundation/VeskPreferences.h"
#include "platform/desktop/GlobalShortcuts.h"
#include "shell/KivraHotkeys.h"

#include "support/HotkeyServices.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <memory>

// Kivra's hotkeys bound as global shortcuts on a private Xvfb, with
// HotkeyServices installed so that each registration the settings ask for binds
// them again and the commands they run are noted.
class HotkeyBindingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestEnvironment::resetSettings();
        display = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(display->isRunning());
        shortcuts = std::make_unique<GlobalShortcuts>(display->name());
        hotkeys = std::make_unique<KivraHotkeys>(shortcuts.get());
        services->onRegisterHotkeys = [this] { hotkeys->registerHotkeys(); };
        ApplicationServices::install(services);
        VeskPreferences::registerDefaults();
    }
    void TearDown() override { ApplicationServices::install(nullptr); }

    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::unique_ptr<KivraHotkeys> hotkeys;
    std::shared_ptr<HotkeyServices> services = std::make_shared<HotkeyServices>();
};
