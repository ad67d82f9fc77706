/*
 * Checks the services set up at launch: the daily token refresh, the naming of the account to the
 * report client, and the ending of child processes left by an earlier run. The process tests use
 * real "sleep" children and a registry file, and tell them apart by pid, start time and command
 * line. The fixture owns the children, so they are ended even when a test stops halfway. The
 * account controller and the report client are shared by the process and are reset at the end.
 */
#include "shell/LaunchServices.h"
#include "platform/ChildProcessRegistry.h"
#include "service/ReportServiceClient.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>

#include <QTest>

#include <gtest/gtest.h>

class LaunchServicesTest : public KivraTest
{
protected:
    void TearDown() override
    {
        VeskAccountController::sharedController().setAccount(nullptr);
        // A test may have started none or just some of these; for a process that is not running
        // both calls do nothing. Waiting after the kill reaps the child before its QProcess is
        // destroyed.
        for (QProcess* process : {&recorded, &sameName, &reused}) {
            process->kill();
            process->waitForFinished(5000);
        }
        KivraTest::TearDown();
    }

    // The 30 seconds outlast the checks, yet the child ends by itself should it ever be left
    // behind.
    static void startSleep(QProcess& process)
    {
        process.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(process.waitForStarted(5000));
        // Started is not yet "sleep" everywhere: until the new program is in
        // place the child's command line is this test's.
        const QString cmdline = QStringLiteral("/proc/%1/cmdline").arg(process.processId());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QFile file(cmdline);
                // The arguments in this file are separated by zero bytes, so the first piece is
                // the program. The comparison looks at the end of it, which also accepts a full
                // path. An empty file splits into one empty piece, so first() is still valid.
                return file.open(QIODevice::ReadOnly) && file.readAll().split('\0').first().endsWith("sleep");
            },
            5000));
    }

    QProcess recorded;
    // Runs the same program as the recorded child but is never registered; it shows that the name
    // alone does not end a process.
    QProcess sameName;
    // Registered under its real pid but with a wrong start time, like a pid the system has handed
    // out again.
    QProcess reused;
};

TEST_F(LaunchServicesTest, DailyTokenRefreshOnlyForAccountsWithoutRefreshToken)
{
    struct Case
    {
        const char* name;
        bool signedIn;
        QString refreshToken;
        bool scheduled;
    };
    const Case cases[] = {
        {"signed out", false, QString(), false},
        {"refresh token held", true, QStringLiteral("refresh"), false},
        {"no refresh token", true, QString(), true},
    };
    for (const Case& c : cases) {
        LaunchServices services;
        // A refresh left from an earlier account is always dropped.
        VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
            QStringLiteral("u0"), QStringLiteral("a@example.com"), QStringLiteral("t"), QString()));
        services.initializeTokenRefreshProcess();
        // Makes sure there is an earlier refresh to drop; otherwise the cases that expect no timer
        // would prove nothing.
        ASSERT_NE(services.tokenRefreshActivity(), nullptr);

        VeskAccountController::sharedController().setAccount(
            c.signedIn ? std::make_shared<VSKAccount>(QStringLiteral("u1"), QStringLiteral("b@example.com"),
                                                      QStringLiteral("t"), c.refreshToken)
                       : nullptr);
        services.restartServices();
        services.initializeTokenRefreshProcess();
        const QTimer* timer = services.tokenRefreshActivity();
        ASSERT_EQ(timer != nullptr, c.scheduled) << c.name;
        if (timer) {
            // One day in milliseconds: 86400 s times 1000 is 86400000, which still fits the int
            // that QTimer uses.
            EXPECT_EQ(timer->interval(), 86400 * 1000) << c.name;
            EXPECT_TRUE(timer->isActive()) << c.name;
            EXPECT_FALSE(timer->isSingleShot()) << c.name;
            // Counts the timers owned by the services: a restart that merely forgot the old timer
            // would leave two.
            EXPECT_EQ(services.findChildren<QTimer*>().size(), 1)
                << c.name << ": the earlier refresh was replaced";
        }
    }
}

// Reports name the identified account by its e-mail; an account without one
// leaves the report client as it was.
TEST_F(LaunchServicesTest, IdentifyingAnAccountNamesItsEMailToTheReportClient)
{
    LogCapture log;
    LaunchServices services;
    auto& reports = ReportServiceClient::shared();
    // The client is shared, so an id left from before is cleared to make the next check depend on
    // setAccount() alone.
    reports.setUserId(QString());
    const auto account = std::make_shared<VSKAccount>(QStringLiteral("u7"), QStringLiteral("c@example.com"),
                                                      QStringLiteral("t"), QString());
    VeskAccountController::sharedController().setAccount(account);
    EXPECT_EQ(reports.userId(), "u7") << "before identification: the account's id";

    services.initializeWithAccount(account);
    EXPECT_EQ(reports.userId(), "c@example.com");
    EXPECT_TRUE(log.has("[reports] report client initialised for user u7", spdlog::level::info));

    // This account has an id but an empty e-mail. Neither may replace the name already set, and no
    // log line is written for it.
    services.initializeWithAccount(
        std::make_shared<VSKAccount>(QStringLiteral("u8"), QString(), QStringLiteral("t"), QString()));
    EXPECT_EQ(reports.userId(), "c@example.com");
    EXPECT_FALSE(log.anyContains("initialised for user u8"));
    reports.setUserId(QString());
}

// Puts three entries in the registry, a live child, a reused pid and a pid that is gone, beside
// one unregistered child. Only the first may be ended.
TEST_F(LaunchServicesTest, LeftoverChildrenAreEndedByRecordedPidOnly)
{
    ChildProcessRegistry registry(TestEnvironment::root() +
                                  QStringLiteral("/state/Kivra/child-processes.json"));
    startSleep(recorded);
    startSleep(sameName);
    startSleep(reused);
    ASSERT_TRUE(registry.record(recorded.processId()));
    // A pid recorded by an earlier run and since taken by another "sleep".
    auto stale = ChildProcessRegistry::entryForRunningProcess(reused.processId());
    ASSERT_TRUE(stale.has_value());
    // The pid and command line still match the running process; being off by one in the start time
    // is what marks the entry as belonging to another.
    stale->startTime -= 1;
    ASSERT_TRUE(registry.add(*stale));
    // A recorded child that has ended.
    ASSERT_TRUE(registry.add({999999999, 1,
                              QByteArray("sleep\0"
                                         "30\0",
                                         9)}));
    ASSERT_EQ(registry.entries().size(), 3);

    LaunchServices services;
    EXPECT_EQ(services.endLeftoverChildProcesses(registry), QList<qint64>{recorded.processId()});

    EXPECT_TRUE(recorded.waitForFinished(5000));
    // A process ended by a signal is reported as CrashExit, whereas a sleep that ran out would
    // give a normal exit.
    EXPECT_EQ(recorded.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(sameName.state(), QProcess::Running);
    EXPECT_EQ(reused.state(), QProcess::Running);
    // Gives a signal sent by mistake 300 ms to take effect; the wait is expected to time out.
    EXPECT_FALSE(sameName.waitForFinished(300));
    // The entries that led to no kill are dropped as well, so they are not examined again on a
    // later run.
    EXPECT_TRUE(registry.entries().isEmpty());
}

TEST_F(LaunchServicesTest, RegistryRoundTripAndForget)
{
    ChildProcessRegistry registry;
    EXPECT_EQ(ChildProcessRegistry::defaultPath(),
              TestEnvironment::root() + QStringLiteral("/state/Kivra/child-processes.json"));
    startSleep(recorded);
    ASSERT_TRUE(registry.record(recorded.processId()));
    const auto entries = registry.entries();
    ASSERT_EQ(entries.size(), 1);
    // The length is given because the text contains zero bytes: "sleep" and "30" with one each
    // make 6 + 3 = 9, and without it the array would end after "sleep". The literal is split
    // because "\030" would be read as a single octal escape.
    EXPECT_TRUE(entries.first().commandLine.endsWith(QByteArray("sleep\0"
                                                                "30\0",
                                                                9)));
    EXPECT_EQ(entries.first(), *ChildProcessRegistry::entryForRunningProcess(recorded.processId()));

    // Forgetting removes the record and leaves the process alone, so the later call to end
    // leftovers finds nothing and the child keeps running.
    registry.forget(recorded.processId());
    EXPECT_TRUE(registry.entries().isEmpty());
    EXPECT_TRUE(registry.terminateLeftovers().isEmpty());
    EXPECT_EQ(recorded.state(), QProcess::Running);

    // A child that has ended (even before it is reaped) is not recorded.
    recorded.kill();
    recorded.waitForFinished(5000);
    EXPECT_FALSE(registry.record(recorded.processId()));
}
