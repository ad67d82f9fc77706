#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A D-Bus session bus of the test's own: a dbus-daemon started with a config
// that listens in a temporary folder and activates no services, so a test never
// reaches the user's desktop (or its notification daemon). Stopped (by the
// process it started) when destroyed.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the daemon and waits (with the time limit) for its address.
    bool start(int timeoutMs = 10000);
    QString address() const { return m_address; }
    QString errorString() const { return m_error; }
    // A new connection to the bus under its own name; closed when the bus goes.
    QDBusConnection connect(const QString& connectionName);

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connectionNames;
};
