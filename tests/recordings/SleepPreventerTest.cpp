/*
 * Runs SleepPreventer on a private session bus, first without a screen saver service and then with
 * a test one, and checks the log and the inhibition in both rounds.
 */
#include "recordings/SleepPreventer.h"
#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "support/ScreenSaverTestService.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(SleepPreventerTest, KeepsTheDisplayAwakeOrLogsWhyNotAndGoesOn)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
    LogCapture log;

    // No screen saver on the bus: one failure line, nothing held.
    SleepPreventer::useBus(bus.connect(QStringLiteral("without")));
    SleepPreventer::preventSleep(QStringLiteral("Kivra is recording"));
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("Failure to prevent sleep, error: "), spdlog::level::err),
                             6000);
    EXPECT_FALSE(SleepPreventer::isPreventingSleep());
    // Called with nothing held, so the second round starts from a plain state.
    SleepPreventer::allowSleep();

    ScreenSaverTestService service(bus.connect(QStringLiteral("screensaver")));
    ASSERT_TRUE(service.registerService());
    SleepPreventer::useBus(bus.connect(QStringLiteral("with")));
    SleepPreventer::preventSleep(QStringLiteral("Kivra is recording"));
    QTRY_VERIFY_WITH_TIMEOUT(SleepPreventer::isPreventingSleep(), 5000);
    ASSERT_EQ(service.inhibitions().size(), 1);
    EXPECT_EQ(service.inhibitions()[0].reason, QStringLiteral("Kivra is recording"));
    SleepPreventer::allowSleep();
    EXPECT_FALSE(SleepPreventer::isPreventingSleep());
    // The flag above drops at once, but the service hears of the release over the bus, so its
    // count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(service.activeCount(), 0, 5000);
    // Still the one line from the first round: the successful one added none.
    EXPECT_EQ(log.startingWith(QStringLiteral("Failure to prevent sleep")).size(), 1);
}

} // namespace
