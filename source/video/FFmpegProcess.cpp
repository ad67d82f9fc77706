/*
 * Runs a child process to its end by starting it, polling it in short waits and turning its exit
 * into an Outcome. The Outcome begins as a failure and is only upgraded step by step, so an early
 * return needs no cleanup of its fields. The calling thread is blocked throughout, while the pid
 * bookkeeping is passed to the main thread.
 */
#include "video/FFmpegProcess.h"

#include "platform/ChildProcessRegistry.h"
#include "platform/Dispatch.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace {
constexpr int StartTimeLimitMs = 10000;
constexpr int PollMs = 200;
constexpr int KillWaitMs = 3000;

void recordChild(qint64 pid)
{
    Dispatch::onMainThread([pid] { ChildProcessRegistry().record(pid); });
}

void forgetChild(qint64 pid)
{
    Dispatch::onMainThread([pid] { ChildProcessRegistry().forget(pid); });
}
} // namespace

FFmpegProcess::Outcome FFmpegProcess::run(const QString& program, const QStringList& arguments,
                                          const Options& options)
{
    Outcome outcome;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(options.standardError == StandardError::Read
                                      ? QProcess::ForwardedOutputChannel
                                      : QProcess::ForwardedChannels);
    process.start(QIODevice::ReadOnly);
    const bool running = process.waitForStarted(StartTimeLimitMs) && process.state() == QProcess::Running;
    if (options.launched)
        options.launched(running);
    if (!running) {
        // After a start that timed out the process may still be starting, so it is killed before
        // the QProcess is destroyed.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(KillWaitMs);
        }
        return outcome;
    }
    outcome.started = true;
    const qint64 pid = process.processId();
    recordChild(pid);

    const QDeadlineTimer deadline(options.timeLimit);
    bool killed = false;
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(PollMs)) {
        // waitForFinished can also return false for a process that has already ended; this check
        // keeps such a run from being counted as killed.
        if (process.state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired() || (options.abandoned && options.abandoned())) {
            process.kill();
            process.waitForFinished(KillWaitMs);
            killed = true;
            break;
        }
    }
    forgetChild(pid);
    if (options.standardError == StandardError::Read)
        outcome.standardError = process.readAllStandardError();
    // A killed run keeps the status -1, whatever the process reports.
    if (!killed && process.exitStatus() == QProcess::NormalExit)
        outcome.exitStatus = process.exitCode();
    return outcome;
}
