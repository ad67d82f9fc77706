/*
 * Checks how a display-sleep inhibition is asked for, held and given back over D-Bus. A private
 * bus carries both sides, a test screen saver service on one connection and the client on another,
 * so the service's own record can be compared with what the client reports. Answers land in an
 * Answer through a callback, and those that cross the bus need the event loop to run first. The
 * service must be registered before the client asks, except where its absence is the case tested.
 */
#include "platform/desktop/DisplaySleep.h"
#include "support/PrivateSessionBus.h"
#include "support/ScreenSaverTestService.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The count tells "not answered yet" (0) from an answer that is a failure, and shows up a callback
// that runs twice.
struct Answer
{
    int count = 0;
    bool ok = false;
    QString error;
};

class DisplaySleepTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bus.start()) << bus.errorString().toStdString(); }

    // The callback keeps a reference, so the Answer must live until the call has been answered.
    std::function<void(bool, const QString&)> recordInto(Answer& answer)
    {
        return [&answer](bool ok, const QString& error) {
            ++answer.count;
            answer.ok = ok;
            answer.error = error;
        };
    }

    PrivateSessionBus bus;
};

TEST_F(DisplaySleepTest, InhibitsAndReleasesThroughTheScreenSaver)
{
    ScreenSaverTestService service(bus.connect(QStringLiteral("screensaver")));
    ASSERT_TRUE(service.registerService());
    DisplaySleep sleep(bus.connect(QStringLiteral("client")));

    Answer answer;
    sleep.inhibit(QStringLiteral("Recording the screen"), recordInto(answer));
    QTRY_COMPARE_WITH_TIMEOUT(answer.count, 1, 5000);
    EXPECT_TRUE(answer.ok) << answer.error.toStdString();
    EXPECT_TRUE(sleep.isInhibited());
    ASSERT_EQ(service.inhibitions().size(), 1);
    EXPECT_EQ(service.inhibitions()[0].reason, QStringLiteral("Recording the screen"));
    EXPECT_FALSE(service.inhibitions()[0].application.isEmpty());

    // Held already: no second inhibition.
    Answer again;
    sleep.inhibit(QStringLiteral("Recording the screen"), recordInto(again));
    // No event loop runs between the call and this check, so the answer has to come from within
    // inhibit() itself.
    EXPECT_EQ(again.count, 1);
    EXPECT_TRUE(again.ok);

    sleep.uninhibit();
    EXPECT_FALSE(sleep.isInhibited());
    QTRY_COMPARE_WITH_TIMEOUT(service.released().size(), 1, 5000);
    // The cookie is what ties a release to its inhibition.
    EXPECT_EQ(service.released()[0], service.inhibitions()[0].cookie);
    EXPECT_EQ(service.activeCount(), 0);
}

TEST_F(DisplaySleepTest, AReleaseBeforeTheAnswerReleasesOnceTheAnswerComes)
{
    ScreenSaverTestService service(bus.connect(QStringLiteral("screensaver")));
    ASSERT_TRUE(service.registerService());
    {
        DisplaySleep sleep(bus.connect(QStringLiteral("client")));
        Answer answer;
        sleep.inhibit(QStringLiteral("Recording"), recordInto(answer));
        // The event loop has not run yet, so the client has no cookie to release with and must
        // remember the wish until the answer arrives.
        sleep.uninhibit();
        QTRY_COMPARE_WITH_TIMEOUT(answer.count, 1, 5000);
        EXPECT_FALSE(sleep.isInhibited());
        QTRY_COMPARE_WITH_TIMEOUT(service.released().size(), 1, 5000);
        // Held again, and released by the destructor.
        sleep.inhibit(QStringLiteral("Recording"), recordInto(answer));
        // The same Answer is used again, so the second reply makes the total 2.
        QTRY_COMPARE_WITH_TIMEOUT(answer.count, 2, 5000);
        EXPECT_TRUE(sleep.isInhibited());
    }
    // The service outlives the inner block, so it can still receive the release sent by the
    // destructor.
    QTRY_COMPARE_WITH_TIMEOUT(service.released().size(), 2, 5000);
    EXPECT_EQ(service.activeCount(), 0);
}

TEST_F(DisplaySleepTest, WithoutTheServiceTheAnswerIsAnErrorAndNothingIsHeld)
{
    DisplaySleep sleep(bus.connect(QStringLiteral("client")));
    Answer answer;
    QElapsedTimer clock;
    clock.start();
    sleep.inhibit(QStringLiteral("Recording"), recordInto(answer));
    QTRY_COMPARE_WITH_TIMEOUT(answer.count, 1, DisplaySleep::CallTimeoutMs + 2000);
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.error.contains(QStringLiteral("ServiceUnknown"))) << answer.error.toStdString();
    EXPECT_FALSE(sleep.isInhibited());
    sleep.uninhibit();

    // No bus at all.
    DisplaySleep unconnected(QDBusConnection(QStringLiteral("no-such-connection")));
    Answer none;
    unconnected.inhibit(QStringLiteral("Recording"), recordInto(none));
    // Without a connection there is nothing to wait for: the error is delivered before inhibit()
    // returns.
    EXPECT_EQ(none.count, 1);
    EXPECT_FALSE(none.ok);
}

} // namespace
