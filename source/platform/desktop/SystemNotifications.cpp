/*
 * Sends notices to the desktop's notification server over D-Bus and follows what happens to them.
 * A request goes from add() to the object's own thread, waits out its delay, is sent by deliver()
 * without blocking, and ends in finishDelivery(), which records the server's id or turns to the
 * fallback. Two maps carry the state: id to notice, for signals coming back, and identifier to
 * latest id, for replacing a notice. The static sound functions turn a sound name into a file or a
 * list of names from the same folders.
 */
#include "platform/desktop/SystemNotifications.h"

#include "platform/desktop/OwnSoundsHold.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

// Shared by connect and disconnect, which must name the same signal to match.
const QString ActionInvokedSignal = QStringLiteral("ActionInvoked");
const QString NotificationClosedSignal = QStringLiteral("NotificationClosed");

} // namespace

QStringList SystemNotifications::soundFolders()
{
    QStringList folders;
    // Each data folder gives three entries: "/usr/share" becomes "/usr/share/sounds/Kivra/",
    // "/usr/share/sounds/" and "/usr/share/sounds/freedesktop/stereo/".
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        for (const QString& sub : {QStringLiteral("/sounds/Kivra/"), QStringLiteral("/sounds/"),
                                   QStringLiteral("/sounds/freedesktop/stereo/")})
            folders << folder + sub;
    return folders;
}

QString SystemNotifications::findSoundFile(const QString& name)
{
    // A name with a slash or a leading dot could lead out of the sound folders or to a hidden
    // file, so it counts as not found.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    for (const QString& folder : soundFolders()) {
        // Folder order outranks extension order: "bell.wav" in the first folder wins over
        // "bell.aiff" in the second.
        for (const char* extension : {".aiff", ".oga", ".ogg", ".wav"}) {
            const QFileInfo file(folder + name + QLatin1String(extension));
            if (file.isFile() && file.isReadable())
                return file.absoluteFilePath();
        }
    }
    return {};
}

QStringList SystemNotifications::soundNames()
{
    QStringList names;
    for (const QString& folder : soundFolders()) {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.aiff"), QStringLiteral("*.oga"),
                                        QStringLiteral("*.ogg"), QStringLiteral("*.wav")},
                                       QDir::Files | QDir::Readable, QDir::Name);
        // Only the last extension is cut, so "a.b.ogg" is listed as "a.b", a name findSoundFile()
        // can complete again. A name present in several folders or formats keeps its first
        // position.
        for (const QFileInfo& file : files)
            if (!names.contains(file.completeBaseName()))
                names << file.completeBaseName();
    }
    return names;
}

SystemNotifications& SystemNotifications::shared()
{
    // The pointer clears itself when the application object deletes the instance, so a later call
    // makes a new one instead of using a dead object.
    static QPointer<SystemNotifications> instance;
    if (!instance) {
        instance = new SystemNotifications(QDBusConnection::sessionBus());
        // Owned by the application object, so it goes before the bus does.
        if (auto* app = QCoreApplication::instance()) {
            // An object with a parent cannot change threads, so the move comes before the parent
            // is set.
            instance->moveToThread(app->thread());
            instance->setParent(app);
        }
    }
    return *instance;
}

SystemNotifications::SystemNotifications(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
    if (!m_connection.isConnected()) {
        Log::info(
            QStringLiteral("[notifications] no session bus: %1").arg(m_connection.lastError().message()));
        // The object stays usable without a bus: deliver() sees the missing connection and takes
        // the failure path.
        return;
    }
    // Any server may send these; only the ids we were given count.
    m_connection.connect({}, ObjectPath, InterfaceName, ActionInvokedSignal, this,
                         SLOT(onActionInvoked(uint, QString)));
    m_connection.connect({}, ObjectPath, InterfaceName, NotificationClosedSignal, this,
                         SLOT(onNotificationClosed(uint, uint)));
}

SystemNotifications::~SystemNotifications()
{
    if (m_connection.isConnected()) {
        m_connection.disconnect({}, ObjectPath, InterfaceName, ActionInvokedSignal, this,
                                SLOT(onActionInvoked(uint, QString)));
        m_connection.disconnect({}, ObjectPath, InterfaceName, NotificationClosedSignal, this,
                                SLOT(onNotificationClosed(uint, uint)));
    }
}

void SystemNotifications::setFallback(Fallback fallback)
{
    m_fallback = std::move(fallback);
}

void SystemNotifications::setCallTimeout(int milliseconds)
{
    // Zero or a negative value restores the default, so a call is never sent without a positive
    // limit.
    m_timeoutMs = milliseconds > 0 ? milliseconds : DefaultCallTimeoutMs;
}

uint SystemNotifications::serverIdFor(const QString& identifier) const
{
    // Zero is also what Notify takes as "replaces nothing", so deliver() can pass the result on
    // unchecked.
    return m_idForIdentifier.value(identifier, 0);
}

QVariantMap SystemNotifications::soundHints(SystemNotificationRequest::Sound sound, const QString& soundName)
{
    switch (sound) {
    case SystemNotificationRequest::Sound::None:
        return {{QStringLiteral("suppress-sound"), true}};
    case SystemNotificationRequest::Sound::Default:
        return {{QStringLiteral("sound-name"), DefaultSoundName}};
    case SystemNotificationRequest::Sound::Named:
        // A file is handed over by its path, so the server need not know the name from a sound
        // theme.
        if (const QString file = findSoundFile(soundName); !file.isEmpty())
            return {{QStringLiteral("sound-file"), file}};
        return {{QStringLiteral("sound-name"), DefaultSoundName}};
    }
    return {};
}

void SystemNotifications::add(const SystemNotificationRequest& request, Completion completion)
{
    QPointer<SystemNotifications> self(this);
    auto deliverLater = [self, request, completion]() {
        if (!self) {
            if (completion)
                completion(QStringLiteral("notifications are gone"));
            return;
        }
        // The delay starts when this object's thread takes up the request. Without one, a call
        // made on that thread sends the notice before add() returns.
        if (request.delayMs > 0) {
            QTimer::singleShot(request.delayMs, self,
                               [self, request, completion]() { self->deliver(request, completion); });
        } else {
            self->deliver(request, completion);
        }
    };
    // Everything past this point runs on the object's thread, which is why the maps and the
    // fallback need no lock.
    if (thread() == QThread::currentThread())
        deliverLater();
    else
        QMetaObject::invokeMethod(this, deliverLater, Qt::QueuedConnection);
}

void SystemNotifications::deliver(const SystemNotificationRequest& request, const Completion& completion)
{
    if (!m_connection.isConnected()) {
        // A null watcher stands for "no bus", so this failure gets the same log line, fallback and
        // completion as a failed call.
        finishDelivery(nullptr, request, completion);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(ServiceName, ObjectPath, InterfaceName, QStringLiteral("Notify"));
    // A recording of the computer's sound would take the notice's sound in.
    QVariantMap hints = soundHints(
        OwnSoundsHold::isHeld() ? SystemNotificationRequest::Sound::None : request.sound, request.soundName);
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kivra"));
    // The id to replace is looked up at sending time, after the delay, so a notice shown in the
    // meantime under the same identifier is still replaced. Actions are pairs of key and label,
    // here the default key with an empty label, and -1 leaves the expiry time to the server.
    call << ApplicationName << serverIdFor(request.identifier) << QString() << request.title << request.body
         << QStringList{DefaultActionKey, QString()} << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, m_timeoutMs), this);
    // The reply arrives after deliver() has returned, so the request and completion are captured
    // as copies.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request, completion](auto* finished) {
        finishDelivery(finished, request, completion);
        finished->deleteLater();
    });
}

void SystemNotifications::finishDelivery(QDBusPendingCallWatcher* watcher,
                                         const SystemNotificationRequest& request,
                                         const Completion& completion)
{
    QString error;
    if (!watcher) {
        error = QStringLiteral("no session bus");
    } else {
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            error = reply.error().name() + QStringLiteral(": ") + reply.error().message();
        } else {
            // A notice sent before the previous one's id came back stays on
            // screen beside it; it stays clickable until the server closes it.
            const uint id = reply.value();
            // When the server replaces a notice it returns the same id, and this overwrites the
            // old entry, so a click brings the new user info.
            m_delivered.insert(id, {request.identifier, request.userInfo});
            m_idForIdentifier.insert(request.identifier, id);
        }
    }
    if (!error.isEmpty()) {
        Log::info(QStringLiteral("[notifications] failed to deliver notification: %1").arg(error));
        // The fallback does not turn the failure into a success: the completion still gets the
        // error text.
        if (m_fallback)
            m_fallback(request.title, request.body);
    }
    // Runs after the maps are updated, so a completion may already ask serverIdFor() for the new
    // id.
    if (completion)
        completion(error);
}

void SystemNotifications::removeAllDelivered()
{
    if (!m_connection.isConnected())
        return;
    for (auto it = m_delivered.cbegin(); it != m_delivered.cend(); ++it) {
        QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, InterfaceName,
                                                           QStringLiteral("CloseNotification"));
        call << it.key();
        // The replies are not awaited, so a slow server does not hold up the caller.
        m_connection.asyncCall(call, m_timeoutMs);
    }
    m_delivered.clear();
    m_idForIdentifier.clear();
}

void SystemNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    const auto found = m_delivered.constFind(id);
    // The signal reaches every listener on the bus, so ids not recorded here belong to other
    // programs. The entry stays after a click and goes when the server reports the notice closed.
    if (found == m_delivered.cend() || actionKey != DefaultActionKey)
        return;
    emit activated(found->userInfo);
}

void SystemNotifications::onNotificationClosed(uint id, uint reason)
{
    const auto found = m_delivered.constFind(id);
    if (found == m_delivered.cend())
        return;
    // Copied out first, because erasing the entry destroys it and closed() still needs it.
    const QString identifier = found->identifier;
    m_delivered.erase(found);
    // Two quick notices under "a" may get ids 5 and 6, with "a" now pointing to 6. Closing 5 must
    // leave that link alone, or the next "a" would no longer replace 6.
    if (m_idForIdentifier.value(identifier) == id)
        m_idForIdentifier.remove(identifier);
    emit closed(identifier, reason);
}
