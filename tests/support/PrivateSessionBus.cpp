/*
 * Runs a dbus-daemon on a config written to a fresh folder under /tmp and hands out named
 * connections to it. start() has to succeed before connect() is of use, because the address comes
 * from the daemon's own output. The names given to connect() are kept so that the destructor can
 * close those connections before it ends the daemon.
 */
#include "support/PrivateSessionBus.h"

#include "support/EndWithTest.h"

#include <QDeadlineTimer>
#include <QFile>

PrivateSessionBus::PrivateSessionBus() = default;

PrivateSessionBus::~PrivateSessionBus()
{
    // Qt holds a named connection until it is disconnected by name, so letting go of the callers'
    // copies would not close it.
    for (const QString& name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(3000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(3000);
        }
    }
}

bool PrivateSessionBus::start(int timeoutMs)
{
    // Outside the test's temporary HOME and TMPDIR, which tests wipe.
    m_folder = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kivra-bus-XXXXXX"));
    if (!m_folder->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString configPath = m_folder->filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = config.errorString();
        return false;
    }
    // With unix:dir the daemon picks the socket's name itself, which is why the address must be
    // read back.
    config.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:dir=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
            .arg(m_folder->path())
            .toUtf8());
    config.close();

    m_daemon = std::make_unique<QProcess>();
    endWithTest(*m_daemon);
    m_daemon->setProgram(QStringLiteral("dbus-daemon"));
    // Without forking, the daemon stays the child that terminate() and kill() reach; the address
    // goes to standard output, read below.
    m_daemon->setArguments({QStringLiteral("--config-file=") + configPath, QStringLiteral("--print-address"),
                            QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    m_daemon->start();
    if (!m_daemon->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_daemon->canReadLine()) {
        // At least 1 ms is passed, as a negative time would wait without limit. A false return
        // also covers a daemon that ended early.
        if (deadline.hasExpired() ||
            !m_daemon->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            m_error = QStringLiteral("dbus-daemon gave no address: ") +
                      QString::fromUtf8(m_daemon->readAllStandardError());
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    return !m_address.isEmpty();
}

QDBusConnection PrivateSessionBus::connect(const QString& connectionName)
{
    m_connectionNames.append(connectionName);
    return QDBusConnection::connectToBus(m_address, connectionName);
}
