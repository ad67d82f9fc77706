// Pausing a timer moves its next shot on by the time it spent paused.

#include "PausableTimer.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

class PausableTimerTest : public KivraTest
{
};

TEST_F(PausableTimerTest, ResumeFiresLaterByThePause)
{
    PausableTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(300ms);
    QElapsedTimer clock;
    qint64 firedAt = -1;
    int shots = 0;
    QObject::connect(&timer, &PausableTimer::timeout, [&] {
        firedAt = clock.elapsed();
        ++shots;
    });
    clock.start();
    timer.start();
    const QDateTime due = timer.nextFireDate();
    QTest::qWait(100);
    timer.pause();
    EXPECT_TRUE(timer.isPaused());
    EXPECT_FALSE(timer.isActive());
    timer.pause();     // a second pause changes nothing
    QTest::qWait(400); // past the time it was due
    EXPECT_EQ(shots, 0);
    const QDateTime resumedAt = QDateTime::currentDateTimeUtc();
    timer.resume();
    EXPECT_FALSE(timer.isPaused());
    // Due later by the time spent paused (~400 ms).
    const qint64 moved = due.msecsTo(timer.nextFireDate());
    EXPECT_GE(moved, 390);
    EXPECT_LE(moved, 400 + resumedAt.msecsTo(QDateTime::currentDateTimeUtc()) + 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shots == 1; }, 3000));
    EXPECT_GE(firedAt, 680); // 300 due + ~400 paused
    EXPECT_LE(firedAt, 1100);
    QTest::qWait(400);
    EXPECT_EQ(shots, 1);

    timer.resume(); // not paused: nothing
    EXPECT_FALSE(timer.isActive());
}

TEST_F(PausableTimerTest, RepeatingTimerKeepsItsIntervalAfterResume)
{
    PausableTimer timer;
    timer.setInterval(150ms);
    int shots = 0;
    QObject::connect(&timer, &PausableTimer::timeout, [&] { ++shots; });
    timer.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shots == 1; }, 2000));
    timer.pause();
    QTest::qWait(300);
    EXPECT_EQ(shots, 1);
    timer.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shots == 3; }, 2000));
    timer.stop();
    QTest::qWait(300);
    EXPECT_EQ(shots, 3);
}
