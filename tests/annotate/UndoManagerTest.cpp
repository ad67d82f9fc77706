/*
 * Checks how UndoManager gathers registered changes into steps, by event loop turn or by nested
 * groups opened by hand. Recorded::set registers its own reversal, so running an undo registers
 * the opposite change, and that is what redo later runs. With grouping by event, a test calls
 * endTurn to close the step before it looks at the stack. The last test covers disabled
 * registration and a target deleted before its undo runs.
 */
#include "annotate/canvas/UndoManager.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A value whose setter records its own undo, as observers of graphics do.
struct Recorded
{
    UndoManager& undo;
    int value = 0;
    void set(int next)
    {
        const int old = value;
        value = next;
        // Captures this, so the object must stay in place while the manager holds the action.
        undo.registerUndo([this, old] { set(old); });
    }
};

void endTurn()
{
    QCoreApplication::processEvents();
}

} // namespace

TEST(UndoManagerTest, OneEventLoopTurnIsOneStepAndRedoComesFromTheUndoneActions)
{
    UndoManager manager;
    Recorded recorded{manager};
    QSignalSpy checkpoints(&manager, &UndoManager::checkpoint);
    recorded.set(1);
    recorded.set(2);
    manager.setActionName(QStringLiteral("Move"));
    EXPECT_EQ(manager.groupingLevel(), 1);
    endTurn();
    EXPECT_EQ(manager.groupingLevel(), 0);
    EXPECT_EQ(checkpoints.count(), 1);
    recorded.set(3);
    endTurn();
    ASSERT_EQ(manager.stack()->count(), 2);
    EXPECT_EQ(manager.stack()->text(0), QStringLiteral("Move"));

    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(recorded.value, 2);
    // The first step holds two changes, undone in reverse: 2 goes back to 1, then 1 to 0. In the
    // order of recording it would end at 1.
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(recorded.value, 0);
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(manager.redoActionName(), QStringLiteral("Move"));
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(recorded.value, 2);
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(recorded.value, 3);
    ASSERT_TRUE(manager.undo());
    ASSERT_TRUE(manager.undo());
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(recorded.value, 2);

    // A new change drops what could be redone.
    recorded.set(7);
    endTurn();
    EXPECT_FALSE(manager.canRedo());
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(recorded.value, 2);
}

TEST(UndoManagerTest, NestedGroupsAreOneStepAndEmptyGroupsLeaveNothing)
{
    UndoManager manager;
    manager.setGroupsByEvent(false);
    Recorded recorded{manager};
    manager.beginUndoGrouping();
    recorded.set(1);
    manager.beginUndoGrouping();
    recorded.set(2);
    manager.endUndoGrouping();
    manager.beginUndoGrouping();
    manager.endUndoGrouping();
    EXPECT_FALSE(manager.undo()) << "no undo inside a group opened by hand";
    manager.endUndoGrouping();

    manager.beginUndoGrouping();
    manager.endUndoGrouping();
    EXPECT_EQ(manager.stack()->count(), 1);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(recorded.value, 0);
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(recorded.value, 2);
}

TEST(UndoManagerTest, DisabledRegistrationAndVanishedTargetsRecordNothing)
{
    UndoManager manager;
    Recorded recorded{manager};
    manager.disableUndoRegistration();
    manager.disableUndoRegistration();
    recorded.set(1);
    manager.enableUndoRegistration();
    // Disabling counts: after two disables, one enable is not enough.
    EXPECT_FALSE(manager.isUndoRegistrationEnabled());
    recorded.set(2);
    manager.enableUndoRegistration();
    endTurn();
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(manager.stack()->count(), 0);

    int calls = 0;
    auto target = std::make_unique<QObject>();
    manager.registerUndo(target.get(), [&calls] { ++calls; });
    endTurn();
    target.reset();
    // The step itself remains, so undo succeeds, but the action is skipped because its QObject is
    // gone.
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(calls, 0);
}
