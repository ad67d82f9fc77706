/*
 * Drives a ToolbarPopUpButton without real time or a real popup. A fixture replaces the button's
 * scheduler with a clock moved by hand, and its menu presenter with a counter that may trigger one
 * item. Synthetic mouse and key events go in, and the tests read back the action count, state, tag
 * and number of menus shown. Delayed work waits until the clock is advanced, so the order of
 * events and advance() calls stands for the user's timing.
 */
#include "foundation/ui/controls/ToolbarPopUpButton.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A clock the test moves by hand: tasks run when their time has come.
class ManualClock
{
public:
    // The returned function keeps a pointer to this clock, so the clock must outlive its use by
    // the button. The QObject argument is ignored: a task stays queued even if that object dies,
    // so do not advance the clock after the button is gone.
    ToolbarPopUpButton::Scheduler scheduler()
    {
        return [this](int delayMs, QObject*, std::function<void()> task) {
            m_tasks.push_back({m_now + delayMs, std::move(task)});
        };
    }
    void advance(int ms)
    {
        // The limit is fixed once, so a task scheduled by another task still runs if it falls
        // inside the window. From 0, advance(100) with a task due at 40 that asks for 30 more runs
        // both, at 40 and 70, and ends at 100.
        const int until = m_now + ms;
        for (;;) {
            // Searched afresh on each turn because a task may add to the vector. Of tasks due at
            // the same time the earliest added comes first.
            auto next = std::min_element(m_tasks.begin(), m_tasks.end(),
                                         [](const Task& a, const Task& b) { return a.due < b.due; });
            // The end() test must come first, as the queue may be empty. A task due exactly at the
            // limit still runs.
            if (next == m_tasks.end() || next->due > until)
                break;
            // Set before the task runs, so that a delay requested inside it counts from its own
            // due time and not from the start of the advance.
            m_now = next->due;
            // Moved out and erased before the call: the task may schedule another, and the
            // push_back could reallocate the vector under the iterator.
            auto task = std::move(next->run);
            m_tasks.erase(next);
            task();
        }
        m_now = until;
    }

private:
    struct Task
    {
        int due;
        std::function<void()> run;
    };
    int m_now = 0;
    std::vector<Task> m_tasks;
};

void mouse(QWidget* widget, QEvent::Type type)
{
    const QPointF at(4, 4);
    // A Qt mouse event carries the buttons held after it, hence the left button for a press and
    // none for a release.
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct Fixture
{
    // What the menu does once shown: nothing (dismissed) or the item chosen.
    QAction* choice = nullptr;

    Fixture()
    {
        button.resize(40, 32);
        button.setScheduler(clock.scheduler());
        button.setMenuPresenter([this](ToolbarPopUpButton* shownFor, QMenu* menu) {
            EXPECT_EQ(shownFor, &button);
            EXPECT_EQ(menu, button.menu());
            ++menusShown;
            // The choice is triggered inside the presenter, so it has been handled before the
            // presenter returns.
            if (choice)
                choice->trigger();
        });
        QObject::connect(&button, &ToolbarPopUpButton::actionSent, [this] {
            ++actions;
            // Read at the moment of the signal, which shows whether the tag was already updated
            // when the action went out.
            tagsSeen.append(button.tag());
        });
        // Neither tag is 0, the value the button reports while nothing has been chosen.
        for (const int tag : {11, 12}) {
            QAction* item = button.menu()->addAction(QStringLiteral("Item %1").arg(tag));
            item->setData(tag);
        }
    }

    QAction* item(int tag) const
    {
        for (QAction* action : button.menu()->actions())
            if (action->data().toInt() == tag)
                return action;
        return nullptr;
    }

    // Declared before the button so that it is destroyed after it; the button holds a scheduler
    // that points here.
    ManualClock clock;
    ToolbarPopUpButton button;
    int menusShown = 0;
    int actions = 0;
    QList<int> tagsSeen;
};

TEST(ToolbarPopUpButton, ShortClickTogglesWithoutMenu)
{
    Fixture fixture;
    EXPECT_EQ(fixture.button.state(), 0);
    mouse(&fixture.button, QEvent::MouseButtonPress);
    EXPECT_TRUE(fixture.button.isDown());
    fixture.clock.advance(100);
    mouse(&fixture.button, QEvent::MouseButtonRelease);
    EXPECT_FALSE(fixture.button.isDown());
    // Lets the check scheduled by the press come due after the release, when it must no longer
    // open the menu.
    fixture.clock.advance(500);
    EXPECT_EQ(fixture.actions, 1);
    EXPECT_EQ(fixture.button.state(), 1);
    EXPECT_EQ(fixture.menusShown, 0);

    // A second click turns it off again.
    mouse(&fixture.button, QEvent::MouseButtonPress);
    fixture.clock.advance(100);
    mouse(&fixture.button, QEvent::MouseButtonRelease);
    fixture.clock.advance(500);
    EXPECT_EQ(fixture.actions, 2);
    EXPECT_EQ(fixture.button.state(), 0);
    EXPECT_EQ(fixture.menusShown, 0);
}

TEST(ToolbarPopUpButton, HoldOpensMenuAndOnlyAChoiceWhileOffSendsTheAction)
{
    struct Case
    {
        const char* name;
        int startState;
        int choiceTag; // 0: dismissed
        int expectedActions;
        int expectedState;
        int expectedTag;
    };
    // The tag follows the choice in both states, but the action goes out only when the choice
    // turns the button on: the third row moves from 0 to 1 with one action, the fourth stays at 1
    // with none.
    const QList<Case> cases{
        {"dismissed while off", 0, 0, 0, 0, 0},
        {"dismissed while on", 1, 0, 0, 1, 0},
        {"chosen while off", 0, 12, 1, 1, 12},
        {"chosen while on", 1, 11, 0, 1, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        // The fixture already counts actions here, so the rows expecting 0 also show that setting
        // the state sends none.
        fixture.button.setState(c.startState);
        fixture.choice = c.choiceTag ? fixture.item(c.choiceTag) : nullptr;
        mouse(&fixture.button, QEvent::MouseButtonPress);
        fixture.clock.advance(300);
        EXPECT_EQ(fixture.menusShown, 1);
        EXPECT_TRUE(fixture.button.menuWasShownForLastMouseDown());
        // The release that ends the menu sends no second action.
        mouse(&fixture.button, QEvent::MouseButtonRelease);
        EXPECT_EQ(fixture.actions, c.expectedActions);
        EXPECT_EQ(fixture.button.state(), c.expectedState);
        EXPECT_EQ(fixture.button.tag(), c.expectedTag);
        if (c.expectedActions) {
            EXPECT_EQ(fixture.tagsSeen, QList<int>{c.expectedTag});
        }
    }
}

TEST(ToolbarPopUpButton, QuickClicksNeverOpenTheMenu)
{
    Fixture fixture;
    // Second press still down when the first press's check comes due.
    mouse(&fixture.button, QEvent::MouseButtonPress);
    fixture.clock.advance(50);
    mouse(&fixture.button, QEvent::MouseButtonRelease);
    fixture.clock.advance(50);
    mouse(&fixture.button, QEvent::MouseButtonPress);
    // The clock goes from 100 to 250. The first press is now 250 ms old and the second 150 ms, so
    // a check that asked only whether the mouse is down would mistake the second press for a hold.
    fixture.clock.advance(150);
    EXPECT_TRUE(fixture.button.mouseIsDown());
    mouse(&fixture.button, QEvent::MouseButtonRelease);
    // Brings the second press's check due as well, now with the mouse up.
    fixture.clock.advance(1000);
    EXPECT_EQ(fixture.menusShown, 0);
    EXPECT_EQ(fixture.actions, 2);
    EXPECT_EQ(fixture.button.state(), 0);
}

TEST(ToolbarPopUpButton, KeyEquivalentNeedsExactModifiers)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool handled;
    };
    // With Control held the text is a control character and not the letter, so the match cannot
    // rest on the text. The mask must match exactly: an added Shift or Alt is refused just as a
    // missing Control is.
    const QList<Case> cases{
        {Qt::Key_B, Qt::ControlModifier, QStringLiteral("\x02"), true},
        {Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x02"), false},
        {Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("\x02"), false},
        {Qt::Key_B, Qt::NoModifier, QStringLiteral("b"), false},
        {Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), false},
    };
    // An upper-case equivalent gives the same results as a lower-case one; it does not ask for
    // Shift.
    for (const QString& equivalent : {QStringLiteral("b"), QStringLiteral("B")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 key %2 modifiers %3")
                             .arg(equivalent)
                             .arg(c.key)
                             .arg(int(c.modifiers))
                             .toStdString());
            Fixture fixture;
            fixture.button.setKeyEquivalent(equivalent);
            fixture.button.setKeyEquivalentModifierMask(Qt::ControlModifier);
            const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
            EXPECT_EQ(fixture.button.performKeyEquivalent(&event), c.handled);
            EXPECT_EQ(fixture.actions, c.handled ? 1 : 0);
            EXPECT_EQ(fixture.button.state(), c.handled ? 1 : 0);
        }
    }
}

TEST(ToolbarPopUpButton, CellDrawsTheOnStateAndButtonTakesNoFocus)
{
    Fixture fixture;
    EXPECT_EQ(fixture.button.focusPolicy(), Qt::NoFocus);
    auto corner = [&] {
        QImage canvas(fixture.button.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents; without the fill, two renders could differ in
        // pixels the button never painted.
        canvas.fill(Qt::transparent);
        fixture.button.render(&canvas);
        return canvas.pixelColor(1, 1);
    };
    const QColor off = corner();
    fixture.button.setState(1);
    EXPECT_EQ(fixture.button.cell().state(), 1);
    EXPECT_NE(corner(), off);
    // Set through the cell this time, to show that the button draws from the cell's state.
    fixture.button.cell().setState(0);
    EXPECT_EQ(corner(), off);
}

} // namespace
