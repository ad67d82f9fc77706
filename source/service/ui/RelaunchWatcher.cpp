#include "service/ui/RelaunchWatcher.h"

#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {
// How long start() waits for the started process to become the shell.
constexpr int ExecWaitMs = 2000;
} // namespace

RelaunchWatcher& RelaunchWatcher::shared()
{
    static RelaunchWatcher watcher;
    return watcher;
}

RelaunchWatcher::RelaunchWatcher(QString shell) : m_shell(std::move(shell)) {}

QString RelaunchWatcher::script(qint64 watchedPid)
{
    return QStringLiteral("while /bin/kill -0 ") + QString::number(watchedPid) +
           QStringLiteral(" 2>/dev/null; do /bin/sleep 0.2; done; exec \"$0\"");
}

bool RelaunchWatcher::start(qint64 watchedPid, const QString& program, QString* error)
{
    cancel();
    QProcess process;
    process.setProgram(m_shell);
    const QString text = script(watchedPid);
    process.setArguments({QStringLiteral("-c"), text, program});
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0) {
        if (error)
            *error = process.errorString().isEmpty() || process.error() == QProcess::UnknownError
                         ? QStringLiteral("%1 could not be started").arg(m_shell)
                         : process.errorString();
        return false;
    }
    m_pid = pid;
    m_script = text;
    // The id is known as soon as the process is forked, before it runs the
    // shell; until then it is a copy of this process, which cancel() would
    // not recognise (and leave running). Its exec follows in a moment.
    const QDeadlineTimer deadline(ExecWaitMs);
    while (!isOurProcess() && QFile::exists(QStringLiteral("/proc/%1").arg(m_pid)) && !deadline.hasExpired())
        QThread::msleep(2);
    return true;
}

void RelaunchWatcher::cancel()
{
    if (m_pid <= 0)
        return;
    if (isOurProcess()) {
        ::kill(pid_t(m_pid), SIGTERM);
        Log::info(QStringLiteral("[environment] relaunch watcher %1 cancelled").arg(m_pid));
    }
    m_pid = 0;
    m_script.clear();
}

// The recorded id could have been reused once the watcher ended: only a
// process that still runs our script is ours.
bool RelaunchWatcher::isOurProcess() const
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(m_pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    return cmdline.readAll().split('\0').contains(m_script.toUtf8());
}
