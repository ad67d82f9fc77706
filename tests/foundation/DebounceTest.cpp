// A burst of calls runs a member once; different arguments each run once.

#include "foundation/Debounce.h"
#include "foundation/MainThreadMarks.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

struct Drop
{
    QString slug;
    int version = 0;
    // Drops are the same drop when their slugs are.
    bool operator==(const Drop& other) const { return slug == other.slug; }
};

class DropsList : public QObject
{
public:
    void reload()
    {
        ++reloads;
        if (outside)
            ++*outside;
    }
    void reloadRow(const Drop& drop) { rows.append(drop); }
    void select(int row) { selected.append(row); }

    int reloads = 0;
    int* outside = nullptr;
    QList<Drop> rows;
    QList<int> selected;
};

class DebounceTest : public KivraTest
{
};

} // namespace

TEST_F(DebounceTest, ABurstRunsOnceAndEachArgumentOnce)
{
    DropsList list;
    for (int version = 1; version <= 3; ++version)
        Debounce::call(&list, &DropsList::reloadRow, Drop{"abc", version}, 100ms);
    Debounce::call(&list, &DropsList::reloadRow, Drop{"xyz", 1}, 100ms);
    for (int i = 0; i < 3; ++i)
        Debounce::call(&list, &DropsList::reload, 100ms);
    Debounce::call(&list, &DropsList::select, 4, 100ms);
    EXPECT_EQ(Debounce::pendingCount(&list), 4);
    EXPECT_TRUE(list.rows.isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return Debounce::pendingCount(&list) == 0; }, 2000));
    ASSERT_EQ(list.rows.size(), 2);
    EXPECT_EQ(list.rows[0].slug, "abc");
    EXPECT_EQ(list.rows[0].version, 3); // the last call's drop
    EXPECT_EQ(list.rows[1].slug, "xyz");
    EXPECT_EQ(list.reloads, 1);
    EXPECT_EQ(list.selected, QList<int>{4});
}

TEST_F(DebounceTest, EachCallPushesTheRunBackByTheDelay)
{
    DropsList list;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 4; ++i) {
        Debounce::call(&list, &DropsList::reload, 150ms);
        // Timers fire in order: this comes before the run that is due 150 ms after the call.
        ASSERT_TRUE(MainThreadMarks::waitPastTimers(80));
    }
    EXPECT_EQ(list.reloads, 0); // 320 ms in, each call came before the last one was due
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.reloads == 1; }, 10000));
    EXPECT_GE(clock.elapsed(), 240 + 150);
    // It may debounce again once run.
    Debounce::call(&list, &DropsList::reload, 10ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.reloads == 2; }, 10000));
}

TEST_F(DebounceTest, APendingCallGoesWithItsObject)
{
    int runs = 0;
    auto list = std::make_unique<DropsList>();
    list->outside = &runs;
    Debounce::call(list.get(), &DropsList::reload, 50ms);
    list.reset();
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(150));
    EXPECT_EQ(runs, 0);
}
