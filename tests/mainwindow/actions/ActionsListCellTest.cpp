/*
 * Checks how a row of the actions list shows, records and clears a keyboard shortcut, and how the
 * hover look moves between rows. Shortcuts are put into the user defaults under an action's key; a
 * cell reads them when it gets its action, and a recorded value travels back from the recorder
 * view into the defaults and on to the registration counted by the fixture's services. The hover
 * test uses a whole list instead of single cells, because clearing one row when another is entered
 * needs both.
 */
#include "mainwindow/actions/ActionsListTestSupport.h"

#include "foundation/Shortcut.h"
#include "foundation/ui/controls/HelperShortcutView.h"
#include "foundation/ui/style/AssetColors.h"
#include "mainwindow/actions/ActionsView.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"

#include <QEnterEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ActionsListCellTest : public ActionsListFixture
{
protected:
    // Copies the built-in screenshot action and swaps only its key, so the title stays
    // "Screenshot" in every case. No key and an empty key are different inputs: the first shows
    // "Set", the second hides the field.
    static Action actionWithKey(std::optional<QString> key)
    {
        Action action = *Action::withId(Action::Screenshot);
        action.shortcutKey = std::move(key);
        return action;
    }
    // No shortcut is stored as an empty value under the key, the same state that clearing a
    // shortcut leaves behind.
    static void storeShortcut(const QString& key, const std::optional<Shortcut>& shortcut)
    {
        UserDefaults::standard().setData(key, shortcut ? shortcut->toData() : QByteArray());
    }
    // The hover look is recognised by the title's text colour, so the tests compare colours and
    // need not know the actual ones.
    static QColor titleColor(const ActionViewCell& cell)
    {
        return cell.title()->palette().color(QPalette::WindowText);
    }
};

TEST_F(ActionsListCellTest, TheShortcutFieldShowsTheStoredShortcutOrSet)
{
    // The key code is looked up through the key map because stored shortcuts hold that code and
    // not Qt's own key value.
    const Shortcut ctrlShift5(GlobalShortcutsKeyMap::keyCodeForQtKey(Qt::Key_5),
                              Shortcut::Control | Shortcut::Shift);
    storeShortcut(QStringLiteral("takeScreenshotShortcut"), ctrlShift5);
    storeShortcut(QStringLiteral("recordScreenShortcut"), std::nullopt);
    storeShortcut(QStringLiteral("takeFullScreenshot"),
                  Shortcut(GlobalShortcutsKeyMap::keyCodeForQtKey(Qt::Key_F5), 0));
    // This code has no name to show, so the field falls back to "Set" although a shortcut with a
    // modifier is stored.
    storeShortcut(QStringLiteral("takeDelayedScreenshot"), Shortcut(0x7FFF, Shortcut::Control));
    const struct
    {
        const char* what;
        std::optional<QString> key;
        bool visible;
        QString text;
    } cases[] = {
        {"stored", QStringLiteral("takeScreenshotShortcut"), true, QStringLiteral("Ctrl+Shift+5")},
        {"nothing stored", QStringLiteral("recordScreenShortcut"), true, QStringLiteral("Set")},
        {"a key alone", QStringLiteral("takeFullScreenshot"), true, QStringLiteral("F5")},
        {"a key without a name", QStringLiteral("takeDelayedScreenshot"), true, QStringLiteral("Set")},
        {"no key", std::nullopt, true, QStringLiteral("Set")},
        {"an empty key", QString(), false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ActionViewCell cell;
        cell.setAction(actionWithKey(c.key));
        // Without showing the cell, isVisible would be false for all its children and the checks
        // below would mean nothing.
        cell.show();
        EXPECT_EQ(cell.shortcut()->isVisible(), c.visible);
        if (c.visible) {
            EXPECT_EQ(cell.shortcut()->text(), c.text);
        }
        EXPECT_EQ(cell.title()->text(), QStringLiteral("Screenshot"));
        EXPECT_FALSE(cell.shortcutRecorderView()->isVisible());
        // The list's resets leave the text as it is.
        cell.resetHoverLook();
        EXPECT_EQ(cell.shortcut()->isVisible(), c.visible);
        if (c.visible) {
            EXPECT_EQ(cell.shortcut()->text(), c.text);
        }
        EXPECT_FALSE(cell.shortcutRecorderView()->isVisible());
    }
}

// Goes through the full round with real input: click the field, type the keys, find the value
// stored and registered, then clear it again.
TEST_F(ActionsListCellTest, ARecordedShortcutIsStoredUnderTheActionsKeyAndRegistered)
{
    ActionViewCell cell;
    cell.setAction(*Action::withId(Action::Gif));
    cell.resize(380, 32);
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    // The later texts only prove something if no shortcut is stored at the start, so the test
    // stops here otherwise.
    ASSERT_EQ(cell.shortcut()->text(), QStringLiteral("Set"));

    QTest::mouseClick(cell.shortcut(), Qt::LeftButton);
    EXPECT_FALSE(cell.shortcut()->isVisible());
    ASSERT_TRUE(cell.shortcutRecorderView()->isVisible());
    // The click gesture is gone while recording and has to be back afterwards, or the field could
    // not be clicked a second time.
    EXPECT_EQ(cell.shortcutClickGesture(), nullptr);

    auto* editor = cell.shortcutRecorderView()->findChild<QKeySequenceEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QSignalSpy changed(cell.shortcutRecorderView(), &ShortcutRecorderView::shortcutValueChanged);
    QTest::keyClick(editor, Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    // The key editor waits a moment for further keys before it reports a sequence as finished, so
    // the value does not arrive with the key press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 10000));

    const std::optional<Shortcut> stored =
        VeskPreferences::shortcutForKey(QStringLiteral("recordScreenGifShortcut"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->keyCode(), GlobalShortcutsKeyMap::keyCodeForQtKey(Qt::Key_G));
    // Qt's Alt modifier is kept as Option in the stored shortcut and shown as "Alt" in the text.
    EXPECT_EQ(stored->modifierFlags(), Shortcut::Control | Shortcut::Option);
    EXPECT_EQ(services->registrations, 1);
    EXPECT_EQ(cell.shortcut()->text(), QStringLiteral("Ctrl+Alt+G"));
    EXPECT_EQ(cell.action()->shortcutDisplayText(), QStringLiteral("Ctrl+Alt+G"));
    EXPECT_TRUE(cell.shortcut()->isVisible());
    EXPECT_FALSE(cell.shortcutRecorderView()->isVisible());
    ASSERT_NE(cell.shortcutClickGesture(), nullptr);

    // Clearing it shows "Set" again and stores an empty value.
    QTest::mouseClick(cell.shortcut(), Qt::LeftButton);
    ASSERT_TRUE(cell.shortcutRecorderView()->isVisible());
    // Sets the value on the recorder directly, which has to take the same way as typed keys:
    // store, register, and return to the field.
    cell.shortcutRecorderView()->setShortcutValue(std::nullopt);
    EXPECT_EQ(cell.shortcut()->text(), QStringLiteral("Set"));
    EXPECT_FALSE(VeskPreferences::shortcutForKey(QStringLiteral("recordScreenGifShortcut")).has_value());
    // Clearing registers again too; otherwise the old combination would stay active.
    EXPECT_EQ(services->registrations, 2);
}

TEST_F(ActionsListCellTest, AnActionWithAnEmptyKeyRecordsNothing)
{
    ActionViewCell cell;
    cell.setAction(actionWithKey(QString()));
    cell.show();
    EXPECT_FALSE(cell.shortcut()->isVisible());
    // The field is hidden and cannot be clicked, so the value is handed to the recorder itself.
    // With an empty key there is no place to store it, and no registration may follow.
    cell.shortcutRecorderView()->setShortcutValue(
        Shortcut(GlobalShortcutsKeyMap::keyCodeForQtKey(Qt::Key_K), Shortcut::Control));
    EXPECT_FALSE(cell.shortcut()->isVisible());
    EXPECT_EQ(services->registrations, 0);
}

TEST_F(ActionsListCellTest, HoverMarksOneRowAndLeavingTheListClearsIt)
{
    store({1, 2, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false);
    ActionsViewController list;
    list.resize(ActionsViewController::FitWidth, 600);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    auto* first = qobject_cast<ActionViewCell*>(list.viewForRow(1));
    auto* second = qobject_cast<ActionViewCell*>(list.viewForRow(2));
    ASSERT_TRUE(first && second);
    // Taken before any hover event, as the base for all later colour comparisons.
    const QColor resting = titleColor(*first);

    // A recording in progress ends when the pointer moves to another row.
    second->recordingShortcutClicked();
    ASSERT_TRUE(second->shortcutRecorderView()->isVisible());

    // Events are sent straight to the widgets, so the test does not depend on the real pointer,
    // and they are handled before sendEvent returns.
    QEnterEvent enterFirst(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(first, &enterFirst);
    EXPECT_NE(titleColor(*first), resting);
    EXPECT_EQ(titleColor(*second), resting);
    EXPECT_FALSE(second->shortcutRecorderView()->isVisible());
    EXPECT_TRUE(second->shortcut()->isVisible());

    // No leave event is sent to the first row, so entering the second one has to be enough to
    // clear it.
    QEnterEvent enterSecond(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(second, &enterSecond);
    EXPECT_EQ(titleColor(*first), resting);
    EXPECT_NE(titleColor(*second), resting);

    // Goes to the view that holds the rows, not to a row: leaving the list as a whole has to clear
    // the last marked one.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list.actionsView(), &leave);
    EXPECT_EQ(titleColor(*second), resting);
}

} // namespace
