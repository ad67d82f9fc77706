/*
 * Runs the heartbeat with a short interval and records the statuses it sends, to check their order
 * from start to stop and the silence afterwards.
 */
#include "foundation/MainThreadMarks.h"
#include "foundation/VeskPreferences.h"
#include "shell/KivraStatusManager.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using StatusManagerTest = KivraTest;

TEST_F(StatusManagerTest, HeartbeatSendsStartedThenRunningEachIntervalAndStoppedWithoutCallingBack)
{
    KivraStatusManager manager;
    EXPECT_EQ(KivraStatusManager::HeartbeatInterval, std::chrono::seconds(21600));
    manager.setInterval(std::chrono::milliseconds(40));
    QList<int> sent;
    // Connected before start(), so that the first status cannot go out unseen.
    QObject::connect(&manager, &KivraStatusManager::statusSent, [&sent](int status) { sent.append(status); });

    manager.start();
    EXPECT_FALSE(manager.appIdentifier().isEmpty());
    EXPECT_EQ(manager.appIdentifier(), VeskPreferences::applicationUniqueIdentifer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() >= 3; }, 5000));
    EXPECT_EQ(sent.first(), KivraStatusManager::Started);
    for (qsizetype i = 1; i < sent.size(); ++i)
        EXPECT_EQ(sent.at(i), KivraStatusManager::Running);

    bool calledBack = false;
    manager.stopWithCompletion([&calledBack] { calledBack = true; });
    EXPECT_FALSE(manager.isRunning());
    // No events are processed since the stop call, so the last status must have been sent before
    // it returned.
    EXPECT_EQ(sent.last(), KivraStatusManager::Stopped);
    const qsizetype afterStop = sent.size();
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(200)); // five intervals
    EXPECT_EQ(sent.size(), afterStop);
    // Checked after the wait, so a completion called late would be noticed too.
    EXPECT_FALSE(calledBack);
}
