#pragma once

#include "support/PrivateSessionBus.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A Secret Service of the test's own: gnome-keyring-daemon (its secrets
// component only) on a private session bus, with its keyrings in a temporary
// folder and its login keyring made and unlocked with a test password, so items
// are stored without a prompt. While it runs the process's session bus is that
// bus; the address before it is put back, and the keyring and the bus ended,
// when the object goes.
class PrivateSecretService
{
public:
    PrivateSecretService();
    ~PrivateSecretService();
    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;

    // Starts the bus and the keyring and waits (at most the time given) until
    // its default collection is there and unlocked.
    bool start(int timeoutMs = 20000);
    QString errorString() const { return m_error; }

private:
    bool defaultCollectionUnlocked(QDBusConnection& bus) const;

    PrivateSessionBus m_bus;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_daemon;
    QByteArray m_previousAddress;
    bool m_addressChanged = false;
    QString m_error;
};
