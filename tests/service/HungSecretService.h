#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// A private session bus (dbus-daemon) on which the Secret Service's name is
// activatable but never appears: its start command only sleeps, so every call to
// the Secret Service waits. The bus is stopped when the object goes away; the
// sleeping activation ends by itself a few seconds later.
class HungSecretService
{
public:
    HungSecretService() = default;
    ~HungSecretService()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
    HungSecretService(const HungSecretService&) = delete;
    HungSecretService& operator=(const HungSecretService&) = delete;

    // Starts the bus; false when there is no dbus-daemon or it does not come up.
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty() || !m_folder.isValid())
            return false;
        const QString services = m_folder.filePath(QStringLiteral("services"));
        if (!write(m_folder.filePath(QStringLiteral("services/org.freedesktop.secrets.service")),
                   "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 3\n"))
            return false;
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        const QByteArray text =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type>"
            "<listen>unix:path=" +
            m_folder.filePath(QStringLiteral("bus")).toUtf8() +
            "</listen>"
            "<servicedir>" +
            services.toUtf8() +
            "</servicedir>"
            "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/></policy>"
            "</busconfig>\n";
        if (!write(config, text))
            return false;
        m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon.start(program, {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                 QStringLiteral("--config-file=") + config});
        if (!m_daemon.waitForStarted(5000))
            return false;
        const QDeadlineTimer deadline(5000);
        while (!m_daemon.canReadLine()) {
            if (deadline.hasExpired() || !m_daemon.waitForReadyRead(int(deadline.remainingTime())))
                return false;
        }
        m_address = m_daemon.readLine().trimmed();
        return !m_address.isEmpty();
    }

    QByteArray address() const { return m_address; }

private:
    static bool write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        QDir().mkpath(QFileInfo(path).path());
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QByteArray m_address;
};
