// The application's own menus, shown as platform menus: what the entries
// become, and what a choice or a dismissal tells the delegate, in order.
#include "foundation/ui/controls/VSKMenuView.h"
#include "foundation/MainThreadMarks.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// Each callback appends one entry to the test's list, which the items' actions also write to, so
// an exact comparison checks order and count together.
class RecordingDelegate final : public VSKMenuViewDelegate
{
public:
    explicit RecordingDelegate(QStringList& log) : m_log(log) {}
    void menuViewDidSelectItem(const VSKMenuItemRef& item) override
    {
        m_log << QStringLiteral("select ") + item->menuTitle();
    }
    void menuViewDidShow() override { m_log << QStringLiteral("show"); }
    void menuViewDidHide() override { m_log << QStringLiteral("hide"); }

private:
    QStringList& m_log;
};

class VSKMenuViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(200, 200);
        // Menu positions are given in the host's coordinates and mapped to the screen, so the host
        // is put on screen first.
        host.show();
    }

    QAction* actionTitled(const VSKMenuView& view, const QString& title)
    {
        // Matches the exact text and returns the first hit, or null when there is none. Callers
        // trigger the result unchecked, so the title must be in the menu, and a section heading
        // with the same text would be found before a later entry.
        for (QAction* action : view.menu()->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // Lets a dismissal, which is known only after the menu's closing, arrive.
    static void settle() { EXPECT_TRUE(MainThreadMarks::waitForQueued()); }

    QWidget host;
    QStringList log;
    RecordingDelegate delegate{log};
};
} // namespace

TEST_F(VSKMenuViewTest, EntriesBecomeSectionsItemsAndSeparatorsInOrder)
{
    auto selected = VSKMenuItem::itemWithTitle(QStringLiteral("Microphone"));
    selected->setIsSelected(true);
    auto unknown = VSKMenuItem::itemWithTitle(QStringLiteral("Unknown"));
    unknown->setMenuType(7);
    VSKMenuView view({VSKMenuItem::titleItemWithTitle(QStringLiteral("Audio")),
                      VSKMenuItem::itemWithTitle(QStringLiteral("None")), selected, unknown,
                      VSKMenuItem::separatorItem()},
                     &delegate);
    // Marked after building: only menus built later show it.
    selected->setIsSelected(false);
    view.popUpMenuAt(QPoint(10, 10), &host);
    selected->setIsSelected(true);
    // The second showing replaces the first one's entries: a menu that only appended would hold
    // eight actions below, not four.
    view.popUpMenuAt(QPoint(10, 10), &host);

    const QList<QAction*> actions = view.menu()->actions();
    // Five items give four actions, because the item of unknown kind 7 is left out.
    ASSERT_EQ(actions.size(), 4);
    // A QMenu section is a separator that carries text, so the heading and the plain divider both
    // pass isSeparator() and differ in their text.
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Audio"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("None"));
    EXPECT_FALSE(actions[1]->isChecked());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Microphone"));
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_TRUE(actions[3]->text().isEmpty());
}

TEST_F(VSKMenuViewTest, AChoiceRunsTheActionTellsTheDelegateAndHides)
{
    auto camera = VSKMenuItem::itemWithTitle(QStringLiteral("Camera"));
    camera->setAction([&] { log << QStringLiteral("action"); });
    VSKMenuView view({VSKMenuItem::titleItemWithTitle(QStringLiteral("Video")), camera}, &delegate);
    view.popUpMenuAt(QPoint(10, 10), &host);
    // qWaitFor() runs the event loop while it polls and returns as soon as the menu is visible;
    // 10000 ms is merely the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.menu()->isVisible(); }, 10000));
    EXPECT_EQ(log, QStringList{QStringLiteral("show")});
    // The point was given relative to the host, while a popup's position is in screen coordinates.
    EXPECT_EQ(view.menu()->pos(), host.mapToGlobal(QPoint(10, 10)));

    log.clear();
    // Triggering a QAction does not by itself close the menu that holds it, so the check that the
    // menu is gone shows that the view closes it.
    actionTitled(view, QStringLiteral("Camera"))->trigger();
    settle();
    EXPECT_EQ(log, (QStringList{QStringLiteral("action"), QStringLiteral("select Camera"),
                                QStringLiteral("hide")}));
    EXPECT_FALSE(view.menu()->isVisible());

    // A click closes the platform menu before the entry's action arrives.
    view.popUpMenuAt(QPoint(10, 10), &host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.menu()->isVisible(); }, 10000));
    log.clear();
    // actionGeometry() is in the menu's own coordinates, the same that mouseClick() expects.
    const QRect row = view.menu()->actionGeometry(actionTitled(view, QStringLiteral("Camera")));
    QTest::mouseClick(view.menu(), Qt::LeftButton, {}, row.center());
    settle();
    // Although the menu is already closed when the action arrives, the closing must not be
    // reported ahead of the choice, nor a second time.
    EXPECT_EQ(log, (QStringList{QStringLiteral("action"), QStringLiteral("select Camera"),
                                QStringLiteral("hide")}));
    EXPECT_FALSE(view.menu()->isVisible());
}

TEST_F(VSKMenuViewTest, ChoicesWithoutActionOrDelegateStillHide)
{
    VSKMenuView view({VSKMenuItem::itemWithTitle(QStringLiteral("Plain"))}, &delegate);
    view.popUpMenuAt(QPoint(0, 0), &host);
    // Drops a "show" that may have been logged by now, leaving what the choice itself causes.
    log.clear();
    actionTitled(view, QStringLiteral("Plain"))->trigger();
    settle();
    EXPECT_EQ(log, (QStringList{QStringLiteral("select Plain"), QStringLiteral("hide")}));

    // The delegate can be taken away between showings. The log no longer tells anything then, so
    // the menu's visibility is checked instead.
    view.setDelegate(nullptr);
    view.popUpMenuAt(QPoint(0, 0), &host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.menu()->isVisible(); }, 10000));
    actionTitled(view, QStringLiteral("Plain"))->trigger();
    settle();
    EXPECT_FALSE(view.menu()->isVisible());
}

TEST_F(VSKMenuViewTest, ADismissedMenuTellsTheDelegateItHidOnce)
{
    VSKMenuView view({VSKMenuItem::itemWithTitle(QStringLiteral("Plain"))}, &delegate);
    view.popUpMenuAt(QPoint(0, 0), &host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.menu()->isVisible(); }, 10000));
    log.clear();
    // Closing the menu directly stands for a dismissal: no entry has been triggered.
    view.menu()->hide();
    settle();
    // The whole list is compared, so a second "hide" or a stray "select" would fail.
    EXPECT_EQ(log, QStringList{QStringLiteral("hide")});
}
