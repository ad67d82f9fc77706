/*
 * Runs an external PipeWire source as a child process and learns its node id from the lines it
 * prints. start() launches it and reads its output until a usable node line, an early exit or the
 * deadline; stopStream() signals the running child, and the destructor ends it, by force after
 * three seconds.
 */
#include "support/portal/StandInCastProducer.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <csignal>

StandInCastProducer::StandInCastProducer(QObject* parent) : QObject(parent)
{
    // Only stderr is forwarded; stdout stays captured, as start() reads the node line from it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

StandInCastProducer::~StandInCastProducer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

uint StandInCastProducer::start(const QString& size, QString& error)
{
    const QString program =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("KIVRA_TEST_PIPEWIRE_SOURCE"));
    if (program.isEmpty()) {
        error = QStringLiteral("KIVRA_TEST_PIPEWIRE_SOURCE names no PipeWire source");
        return 0;
    }
    m_process.start(program, {size});
    // A fixture's wait: the portal frontend waits for Start's answer anyway.
    const QDeadlineTimer deadline(10000);
    if (!m_process.waitForStarted(int(deadline.remainingTime()))) {
        error = m_process.errorString();
        return 0;
    }
    while (!deadline.hasExpired()) {
        // Lines are drained before the state check, so a node line printed just before exit still
        // counts.
        while (m_process.canReadLine()) {
            const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
            bool number = false;
            // "node 42" gives 42; "node x" leaves number false and is skipped, as is node 0, the
            // failure value.
            const uint node = words.size() >= 2 && words[0] == "node" ? words[1].toUInt(&number) : 0;
            if (number && node != 0)
                return node;
        }
        if (m_process.state() == QProcess::NotRunning) {
            error = QStringLiteral("the PipeWire source ended before its node was ready");
            return 0;
        }
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    error = QStringLiteral("the PipeWire source made no node in ten seconds");
    return 0;
}

bool StandInCastProducer::stopStream()
{
    if (m_process.state() != QProcess::Running)
        return false;
    // True means the signal was sent, not that the stream has already ended.
    return ::kill(pid_t(m_process.processId()), SIGUSR1) == 0;
}
