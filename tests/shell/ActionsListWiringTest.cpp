// The actions list as the main window shows it through the shell's wiring:
// a fresh list per showing that hides itself after its back button or the
// first row click.
#include "foundation/VeskPreferences.h"
#include "mainwindow/actions/ActionsViewController.h"
#include "platform/NotificationCenter.h"
#include "shell/MainWindowWiringFixture.h"

#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Opens the list twice through showMoreActions() and leaves it once by each way out. The window's
// actionsViewController() has to turn null at once, while the object itself may be deleted later
// by the event loop, so QPointers watch for its end. An observer on the notification centre
// collects the ids of the actions that are asked for, which ties the row click to its action.
class ActionsListWiringTest : public MainWindowWiringFixture
{
protected:
    void prepare() override { VeskPreferences::registerDefaults(); }
    // Gives null when the window holds no list, so the tests assert on the result before using it.
    ActionsViewController* shownList() const
    {
        return qobject_cast<ActionsViewController*>(window->actionsViewController());
    }
};

} // namespace

TEST_F(ActionsListWiringTest, TheListHidesAfterBackOrItsFirstRowClick)
{
    QList<qint64> performed;
    // The observer writes to the local list by reference and therefore must be removed before the
    // test returns.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        ActionNotifications::PerformSelectorWithAction,
        [&](const Notification& note) { performed << note.object.value<Action>().id; });

    window->showMoreActions();
    QPointer<ActionsViewController> first = shownList();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), window->contentView());
    EXPECT_EQ(first->windowController(), window.get());
    first->backButton()->click();
    EXPECT_EQ(window->actionsViewController(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first; }, 5000)) << "each showing has its own list";

    // The back button's click() needs nothing on screen, but the row click below goes to a
    // position, so the window is shown and waited for this time.
    window->showWindow();
    window->showMoreActions();
    QPointer<ActionsViewController> second = shownList();
    ASSERT_TRUE(second);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    QTableView* table = second->tableView();
    // visualRect() answers in viewport coordinates, so the click goes to the viewport as well. The
    // check in between fails the test if row 3 is scrolled out of reach.
    const QRect gif = table->visualRect(table->model()->index(3, 0));
    ASSERT_TRUE(table->viewport()->rect().contains(gif.center()));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, gif.center());
    EXPECT_EQ(performed, QList<qint64>{Action::Gif});
    EXPECT_EQ(window->actionsViewController(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second; }, 5000));
    NotificationCenter::defaultCenter().removeObserver(token);
}
