// Pausing a timer moves its next shot on by the time it spent paused.

#include "foundation/PausableTimer.h"
#include "foundation/MainThreadMarks.h"
#include "support/TestEnvironment.h"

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
    // Paused before it is due, however slow the machine: timers fire in order.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(100));
    const QDateTime beforePause = QDateTime::currentDateTimeUtc();
    timer.pause();
    const QDateTime afterPause = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(timer.isPaused());
    EXPECT_FALSE(timer.isActive());
    timer.pause();                                     // a second pause changes nothing
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(400)); // past the time it was due
    EXPECT_EQ(shots, 0);
    const QDateTime beforeResume = QDateTime::currentDateTimeUtc();
    const qint64 resumedAt = clock.elapsed();
    timer.resume();
    const QDateTime afterResume = QDateTime::currentDateTimeUtc();
    EXPECT_FALSE(timer.isPaused());
    // Due later by the time spent paused (~400 ms).
    const qint64 moved = due.msecsTo(timer.nextFireDate());
    EXPECT_GE(moved, 390);
    EXPECT_GE(moved, afterPause.msecsTo(beforeResume));
    EXPECT_LE(moved, beforePause.msecsTo(afterResume));
    const qint64 left = afterResume.msecsTo(timer.nextFireDate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shots == 1; }, 10000));
    EXPECT_GE(firedAt, 300 + moved - 10) << "300 due + the pause";
    EXPECT_LE(firedAt, resumedAt + left + 400) << "when it was due after the resume";
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(400));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return shots == 1; }, 10000));
    timer.pause();
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(300)); // two intervals
    EXPECT_EQ(shots, 1);
    timer.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shots == 3; }, 10000));
    timer.stop();
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(300));
    EXPECT_EQ(shots, 3);
}
