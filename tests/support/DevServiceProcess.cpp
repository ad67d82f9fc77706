/*
 * Runs the Node service as a child process and learns its addresses from the JSON lines it prints.
 * start() picks the state folder, launches node and reads standard output until the listening
 * event fills in the URLs and the bucket; on failure it leaves the reason in m_error. pause() and
 * resume() freeze and continue the process by signal, and stop() resumes it before asking it to
 * end.
 */
#include "support/DevServiceProcess.h"

#include "support/EndWithTest.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>

#include <csignal>

DevServiceProcess::DevServiceProcess() = default;

DevServiceProcess::~DevServiceProcess()
{
    // Must come before the members go: the temporary state folder is destroyed ahead of the
    // process object, and the service should no longer be using it by then.
    stop();
}

bool DevServiceProcess::start(const QString& stateFolder, int timeoutMs)
{
    if (stateFolder.isEmpty()) {
        // Outside the per-test folders, which each test empties.
        const QString root = TestEnvironment::root().isEmpty() ? QDir::tempPath() : TestEnvironment::root();
        // The folder is removed with this object, or when another start() without a folder
        // replaces it.
        m_tempState = std::make_unique<QTemporaryDir>(root + QStringLiteral("/devservice-XXXXXX"));
        m_state = m_tempState->path();
    } else {
        m_state = stateFolder;
    }
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        m_error = QStringLiteral("node is not installed");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    endWithTest(*m_process);
    m_process->setProgram(node);
    m_process->setArguments({QStringLiteral(KIVRA_SOURCE_DIR "/tools/devservice/server.js"),
                             QStringLiteral("--state"), m_state, QStringLiteral("--exit-on-stdin-close")});
    // Keeps standard output to the service's own lines, and standard error apart for the failure
    // message.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start();
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("could not start node: ") + m_process->errorString();
        return false;
    }
    // Counts from here, not from the launch, so with 60000 ms the whole call may take close to two
    // minutes.
    QDeadlineTimer deadline(timeoutMs);
    QByteArray buffer;
    while (!deadline.hasExpired()) {
        // Lines already buffered are looked for first, since waiting only reports new data. A wait
        // that brings nothing ends the loop at once if the process has gone; otherwise the
        // deadline is checked again.
        if (!m_process->canReadLine() &&
            !m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (m_process->state() != QProcess::Running)
                break;
            continue;
        }
        while (m_process->canReadLine()) {
            // A line that is not a JSON object parses to an empty one and is passed over.
            const QJsonObject line = QJsonDocument::fromJson(m_process->readLine()).object();
            if (line.value(QStringLiteral("event")).toString() == QLatin1String("listening")) {
                m_api = QUrl(line.value(QStringLiteral("api")).toString());
                m_s3 = QUrl(line.value(QStringLiteral("s3")).toString());
                m_bucket = line.value(QStringLiteral("bucket")).toString();
                return true;
            }
        }
    }
    // Also reached when the process ended early. One still running is left for stop().
    m_error = QStringLiteral("the service did not report listening in time: ") +
              QString::fromUtf8(m_process->readAllStandardError());
    return false;
}

// Gives 0 if nothing was ever launched, and -1 for a process that crashed while stopping or had to
// be killed.
int DevServiceProcess::stop(int timeoutMs)
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return m_process ? m_process->exitCode() : 0;
    // A process held by SIGSTOP does not act on SIGTERM until it is continued, so a paused service
    // would run into the time limit.
    resume();
    m_process->terminate();
    if (!m_process->waitForFinished(timeoutMs)) {
        m_process->kill();
        m_process->waitForFinished(timeoutMs);
        return -1;
    }
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

void DevServiceProcess::pause()
{
    // The id is 0 when nothing runs, and kill() with 0 would signal the test's own process group.
    if (m_process && m_process->processId() > 0)
        ::kill(pid_t(m_process->processId()), SIGSTOP);
}

void DevServiceProcess::resume()
{
    if (m_process && m_process->processId() > 0)
        ::kill(pid_t(m_process->processId()), SIGCONT);
}

QByteArray DevServiceProcess::standardError() const
{
    // Reading empties the buffer: a second call gives only what came since, and a failed wait in
    // start() has already taken what was there.
    return m_process ? m_process->readAllStandardError() : QByteArray();
}
