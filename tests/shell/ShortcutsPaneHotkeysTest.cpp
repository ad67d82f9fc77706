// A shortcut recorded in the Settings' Shortcuts pane is bound at once and
// fires when pressed for real on a private Xvfb.

#include "foundation/MainThreadMarks.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/ShortcutRecorderView.h"
#include "settings/VeskKeyboardShortcutsPreferencesViewController.h"

#include "shell/HotkeyBindingFixture.h"

#include <QElapsedTimer>
#include <QKeySequenceEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {
class ShortcutsPaneHotkeysTest : public HotkeyBindingFixture
{
};
} // namespace

TEST_F(ShortcutsPaneHotkeysTest, ARecordedShortcutFires)
{
    VeskKeyboardShortcutsPreferencesViewController pane;
    pane.show();
    ShortcutRecorderView* recorder = pane.recorder(QStringLiteral("takeScreenshotShortcut"));
    ASSERT_NE(recorder, nullptr);
    auto* editor = recorder->findChild<QKeySequenceEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->clear();
    QTest::keyClick(editor, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const auto stored = VeskPreferences::shortcutForKey(QStringLiteral("takeScreenshotShortcut"));
            return stored && stored->modifierFlags() == (Shortcut::Control | Shortcut::Option);
        },
        5000));
    EXPECT_TRUE(shortcuts->isBound(QStringLiteral("takeScreenshotShortcut")));

    EXPECT_EQ(display->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !services->commands.isEmpty(); }, 3000));
    EXPECT_EQ(services->commands, QStringList{QStringLiteral("takeScreenshot")});

    // The standard shortcut no longer does it: the bound one, pressed after it,
    // is the only command.
    services->commands.clear();
    display->xdotool({QStringLiteral("key"), QStringLiteral("shift+super+5")});
    EXPECT_EQ(display->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !services->commands.isEmpty(); }, 10000));
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(services->commands, QStringList{QStringLiteral("takeScreenshot")});
    ApplicationServices::install(nullptr);
}
