/*
 * Checks the helper that waits for a process to end and then starts a program, as a relaunch
 * needs. Each test watches a real sleep process and uses a small script as the program; the
 * script's marker file shows whether it ran. The watcher is a shell loop with a pid of its own,
 * which the tests follow with processRuns.
 */
#include "service/ui/RelaunchWatcher.h"
#include "service/ui/ProcessProbe.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A process to watch, and a program that leaves a mark when it is started.
class RelaunchWatcherTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        marker = QDir::temp().filePath(QStringLiteral("relaunched"));
        program = QDir::temp().filePath(QStringLiteral("relaunch-me.sh"));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho relaunched > '%1'\n").arg(marker).toUtf8());
        // Closing writes out the buffer and ends write access; Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Thirty seconds outlast the waits in these tests, so the process ends when a test kills
        // it and not by itself.
        watched.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(watched.waitForStarted(5000));
    }
    void TearDown() override
    {
        // Cancelled before the process is killed, since a watcher still polling would take the
        // kill as its cue to start the program.
        watcher.cancel();
        watched.kill();
        watched.waitForFinished(5000);
        KivraTest::TearDown();
    }
    void endWatchedProcess()
    {
        watched.kill();
        // Waiting also reaps the child. An unreaped zombie still answers kill -0, and the
        // watcher's loop would go on.
        ASSERT_TRUE(watched.waitForFinished(5000));
    }

    RelaunchWatcher watcher;
    QProcess watched;
    QString marker;
    QString program;
};

TEST_F(RelaunchWatcherTest, ScriptPollsTheProcessAndThenRunsItsFirstArgument)
{
    // The program is passed as an argument and reaches the script as "$0", so its path needs no
    // quoting inside the text. The exec lets the program take over the shell's pid.
    EXPECT_EQ(RelaunchWatcher::script(4242),
              QStringLiteral("while /bin/kill -0 4242 2>/dev/null; do /bin/sleep 0.2; done; exec \"$0\""));
}

TEST_F(RelaunchWatcherTest, StartsTheProgramOnceTheWatchedProcessHasEnded)
{
    ASSERT_TRUE(watcher.start(watched.processId(), program));
    const qint64 watcherPid = watcher.pid();
    EXPECT_TRUE(processRuns(watcherPid));
    // Three times the poll interval of 0.2 s, so the loop has had several chances to start the
    // program too early.
    QTest::qWait(600);
    EXPECT_FALSE(QFile::exists(marker)) << "started while the process still ran";

    endWatchedProcess();
    EXPECT_TRUE(QTest::qWaitFor([this] { return QFile::exists(marker); }, 5000));
    // After the exec this pid belongs to the program, so it disappears once the script has written
    // its mark.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processRuns(watcherPid); }, 5000));
}

TEST_F(RelaunchWatcherTest, ACancelledWatcherStartsNothing)
{
    ASSERT_TRUE(watcher.start(watched.processId(), program));
    const qint64 watcherPid = watcher.pid();
    watcher.cancel();
    EXPECT_FALSE(watcher.isStarted());
    // The shell must be gone before the watched process ends, or the missing marker below could be
    // a matter of timing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processRuns(watcherPid); }, 5000));

    endWatchedProcess();
    QTest::qWait(800);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(RelaunchWatcherTest, AShellThatCannotStartIsReported)
{
    watcher.setShell(QStringLiteral("/nonexistent/sh"));
    QString error;
    EXPECT_FALSE(watcher.start(watched.processId(), program, &error));
    EXPECT_FALSE(watcher.isStarted());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
