/*
 * Runs a real gnome-keyring-daemon on a private session bus for tests. start() brings up the bus,
 * then a temporary folder, then the daemon, feeds it a password, and polls through a second
 * connection until the default collection is unlocked. Only then does it point the process's
 * session bus address at the private bus, so a failed start leaves that address as it was and puts
 * the reason in m_error. The destructor undoes both steps.
 */
#include "service/PrivateSecretService.h"

#include "support/EndWithTest.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace {
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");

// Asks the process to end and kills it if it is still there after 3 s, so this blocks for about 6
// s at most. A process that is not running is left alone.
void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}
} // namespace

PrivateSecretService::PrivateSecretService() = default;

PrivateSecretService::~PrivateSecretService()
{
    // The flag is set only at the end of a successful start(); without it m_previousAddress holds
    // nothing to put back.
    if (m_addressChanged)
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
    // Stopped here, before the members are destroyed, so the daemon ends while its folder and its
    // bus still exist.
    if (m_daemon)
        stop(*m_daemon);
}

bool PrivateSecretService::start(int timeoutMs)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("gnome-keyring-daemon is not installed (scripts/setup-debian.sh)");
        return false;
    }
    if (!m_bus.start()) {
        m_error = m_bus.errorString();
        return false;
    }
    m_folder = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kivra-keyring-XXXXXX"));
    if (!m_folder->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    // All four point to the one temporary folder, which keeps the daemon away from the user's own
    // keyrings and runtime files.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), m_folder->path());
    m_daemon = std::make_unique<QProcess>();
    endWithTest(*m_daemon);
    m_daemon->setProcessEnvironment(environment);
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    // --unlock reads the login keyring's password from standard input, making
    // the keyring when there is none.
    m_daemon->start(program, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                              QStringLiteral("--unlock")});
    if (!m_daemon->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start: ") + m_daemon->errorString();
        return false;
    }
    m_daemon->write("kivra-test-password");
    m_daemon->waitForBytesWritten(timeoutMs); // no event loop runs here to write it
    // The password is written without a newline, so the end of input is what marks its end.
    m_daemon->closeWriteChannel();

    QDBusConnection bus = m_bus.connect(QStringLiteral("secret-service-watch"));
    // Counted from here: the polling has the full timeoutMs, whatever the steps above took.
    const QDeadlineTimer deadline(timeoutMs);
    while (!defaultCollectionUnlocked(bus)) {
        if (m_daemon->state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QStringLiteral("gnome-keyring-daemon gave no unlocked default collection: ") +
                      QString::fromUtf8(m_daemon->readAll());
            return false;
        }
        QThread::msleep(20);
    }
    m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    m_addressChanged = true;
    return true;
}

// One probe, in three steps: is the service's name on the bus, which collection has the alias
// "default", and is that collection unlocked. A failed call gives false just like "not yet", so
// the caller simply tries again.
bool PrivateSecretService::defaultCollectionUnlocked(QDBusConnection& bus) const
{
    if (!bus.interface() || !bus.interface()->isServiceRegistered(kSecrets))
        return false;
    QDBusMessage readAlias = QDBusMessage::createMethodCall(
        kSecrets, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> collection = bus.call(readAlias, QDBus::Block, 2000);
    // The Secret Service answers with the path "/" when no collection has the alias.
    if (!collection.isValid() || collection.value().path() == QLatin1String("/"))
        return false;
    QDBusMessage locked = QDBusMessage::createMethodCall(kSecrets, collection.value().path(),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Get"));
    locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QDBusVariant> answer = bus.call(locked, QDBus::Block, 2000);
    // Get wraps the property in a variant, hence the double unwrapping; an invalid reply counts as
    // locked.
    return answer.isValid() && !answer.value().variant().toBool();
}
