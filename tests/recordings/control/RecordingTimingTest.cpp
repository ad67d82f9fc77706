// The numbers a recording runs on: GIF frame rates, the running time and its
// limit, and the countdown before the start.
#include "foundation/MainThreadMarks.h"
#include "recordings/control/VSKCountDownLabel.h"
#include "recordings/control/VSKCountDownTimer.h"
#include "recordings/control/VeskRecordingTimers.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Checks the timing parts of a recording: VeskRecordingTimers, which counts the running time and
// reports a limit, and VSKCountDownTimer with the label that shows its numbers. The tests shorten
// the tick interval, attach signal spies before starting, and let the event loop run until a state
// is reached. Where something must not happen, they wait for several tick intervals and check that
// nothing changed.
class RecordingTimingTest : public KivraTest
{
};

TEST_F(RecordingTimingTest, ElapsedTextIsMinutesAndTwoDigitSeconds)
{
    // Minutes are not split into hours, so 3725 seconds is 62 * 60 + 5 and reads 62:05. A negative
    // time is shown as zero.
    const struct
    {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, "0:00"},  {9, "0:09"},    {59, "0:59"},    {60, "1:00"},
                 {61, "1:01"}, {600, "10:00"}, {3725, "62:05"}, {-4, "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(VeskRecordingTimers::formatElapsed(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST_F(RecordingTimingTest, LimitIsReportedOnceAndPauseStopsTheClock)
{
    VeskRecordingTimers timers;
    timers.setTickIntervalForTesting(20);
    QSignalSpy limits(&timers, &VeskRecordingTimers::limitReached);
    // Attached before start, so that the first text, 0:00, is recorded as well.
    QSignalSpy texts(&timers, &VeskRecordingTimers::timerTextChanged);
    timers.start(3);
    EXPECT_EQ(timers.timerText(), QStringLiteral("0:00"));
    EXPECT_EQ(timers.remainingSeconds(), 3);
    // Some time has to pass before the pause, or a clock that never ran would also look frozen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timers.elapsedSeconds() >= 1; }, 10000));
    timers.pause();
    const qint64 frozen = timers.elapsedSeconds();
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(120)); // six ticks
    EXPECT_EQ(timers.elapsedSeconds(), frozen) << "a paused recording's time must not run";
    timers.resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return limits.count() == 1; }, 10000));
    EXPECT_EQ(timers.remainingSeconds(), 0);
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(120));
    EXPECT_EQ(limits.count(), 1) << "the limit is reported once";
    // This is a lower bound because the exact number of text changes isn't what matters here.
    EXPECT_GE(texts.count(), 3);
    EXPECT_EQ(texts.first().first().toString(), QStringLiteral("0:00"));

    // Without a limit nothing is ever reported.
    VeskRecordingTimers unlimited;
    unlimited.setTickIntervalForTesting(10);
    QSignalSpy none(&unlimited, &VeskRecordingTimers::limitReached);
    // A limit of 0 means no limit. The remaining time is then -1, which keeps it apart from the 0
    // of a limit that has been reached.
    unlimited.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unlimited.elapsedSeconds() >= 5; }, 10000));
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(unlimited.remainingSeconds(), -1);
    unlimited.stop();
    EXPECT_TRUE(unlimited.timerText().isEmpty());
}

TEST_F(RecordingTimingTest, CountdownShowsThreeTwoOneThenFinishesUnlessCancelled)
{
    VSKCountDownTimer* timer = VSKCountDownTimer::initFrom(3, nullptr);
    // The timer is made without a parent, so the test owns it. The label is declared later and is
    // therefore destroyed before the timer it was given.
    std::unique_ptr<VSKCountDownTimer> owner(timer);
    EXPECT_FALSE(timer->isRunning()) << "made idle";
    timer->setTickIntervalForTesting(30);
    VSKCountDownLabel label(timer, nullptr, QRect(10, 20, 100, 100), nullptr);
    QStringList shown;
    // Qt calls slots in the order they were connected. Connecting after the label is built means
    // that a slot it connected while being built has already run, and the text read here is the
    // new one.
    QObject::connect(timer, &VSKCountDownTimer::tick, [&](int) { shown << label.text(); });
    QSignalSpy finished(timer, &VSKCountDownTimer::finished);
    timer->start();
    EXPECT_TRUE(label.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_FALSE(label.isVisible()) << "the numbers go when the countdown ends";

    // Moving the label moves its window, 10 points higher.
    label.setFrameOrigin(QPoint(50, 80));
    // Only y is shifted: 80 - 10 = 70, while x stays 50.
    EXPECT_EQ(label.visual()->pos(), QPoint(50, 70));

    // A new spy is needed because the first one already holds the end of the completed countdown.
    QSignalSpy again(timer, &VSKCountDownTimer::finished);
    timer->start();
    timer->cancel();
    // At 30 ms a tick, 150 ms is longer than the three numbers need, so an uncancelled countdown
    // would have finished by now.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(150)); // five ticks
    EXPECT_EQ(again.count(), 0) << "a cancelled countdown never finishes";
    EXPECT_TRUE(timer->wasCancelled());
}
} // namespace
