// A shortcut recorded in the main window's actions list is bound at once and
// runs its action when pressed for real on a private Xvfb.

#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/HelperShortcutView.h"
#include "mainwindow/MainWindowPanels.h"
#include "mainwindow/actions/ActionViewCell.h"
#include "mainwindow/actions/ActionsViewController.h"
#include "shell/KivraActionsListWiring.h"

#include "shell/HotkeyBindingFixture.h"

#include <QKeySequenceEdit>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Follows one shortcut from a click on a row's shortcut control to a key press on the X display.
// The list comes from the factory that the wiring registers, the keys typed into the cell's
// recorder end up in VeskPreferences, and the fixture's services bind the hotkeys again when the
// settings ask for it. The same services object notes the commands run, which shows that the
// shortcut fired.
class ActionsListHotkeysTest : public HotkeyBindingFixture
{
};
} // namespace

TEST_F(ActionsListHotkeysTest, AShortcutRecordedInTheListFires)
{
    KivraActionsListWiring::install();
    ASSERT_TRUE(MainWindowPanels::factories().actionsList);
    // The factory hands over ownership; list and cell below are borrowed and end with made.
    std::unique_ptr<QWidget> made(MainWindowPanels::factories().actionsList());
    auto* list = qobject_cast<ActionsViewController*>(made.get());
    ASSERT_NE(list, nullptr);
    list->resize(ActionsViewController::FitWidth, 600);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));

    // Row 2: Screenshot, whose shortcut lives under "takeScreenshotShortcut".
    auto* cell = qobject_cast<ActionViewCell*>(list->viewForRow(2));
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->action()->shortcutKey, QStringLiteral("takeScreenshotShortcut"));
    QTest::mouseClick(cell->shortcut(), Qt::LeftButton);
    ASSERT_TRUE(cell->shortcutRecorderView()->isVisible());
    auto* editor = cell->shortcutRecorderView()->findChild<QKeySequenceEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Empties the sequence first, so that nothing already in the editor mixes with the keys typed
    // next.
    editor->clear();
    QTest::keyClick(editor, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    // QKeySequenceEdit keeps a sequence open for a moment in case another key follows, so the
    // stored value is polled for. The Alt typed here is stored as Option.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const auto stored = VeskPreferences::shortcutForKey(QStringLiteral("takeScreenshotShortcut"));
            return stored && stored->modifierFlags() == (Shortcut::Control | Shortcut::Option);
        },
        10000));
    EXPECT_TRUE(shortcuts->isBound(QStringLiteral("takeScreenshotShortcut")));
    EXPECT_EQ(cell->shortcut()->text(), QStringLiteral("Ctrl+Alt+J"));

    // The key goes to the private X server from another process, not to a widget through QTest, so
    // it can reach the application only through the global binding.
    EXPECT_EQ(display->xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+j")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !services->commands.isEmpty(); }, 5000));
    EXPECT_EQ(services->commands, QStringList{QStringLiteral("takeScreenshot")});

    // The factory table and the installed services are global, so both are cleared for later
    // tests, after the list itself is gone.
    made.reset();
    MainWindowPanels::factories().actionsList = nullptr;
    ApplicationServices::install(nullptr);
}
