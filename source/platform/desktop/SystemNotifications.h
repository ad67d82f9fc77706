#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QDBusPendingCallWatcher;

// One notice handed to the desktop: what it says, the sound it plays, the
// dictionary that comes back when the user clicks it, and how long to wait
// before it is shown. A second notice with the same identifier replaces the
// first on screen.
struct SystemNotificationRequest
{
    enum class Sound
    {
        None,
        Default,
        Named
    };

    QString identifier;
    QString title;
    QString body;
    Sound sound = Sound::None;
    QString soundName; // for Sound::Named, without extension
    QVariantMap userInfo;
    int delayMs = 0;
};

// Desktop notices over the session bus ("org.freedesktop.Notifications"):
// Notify with the application name "Kivra", a default action so that a click
// comes back as activated() with the notice's user info, and NotificationClosed
// to forget a notice. Every bus call has a time limit. When no notification
// server answers (none on the bus, an error or the time limit), the failure is
// logged and the notice goes to the fallback, if one is set (the status item's
// balloon), so that the user still sees it.
//
// Lives on the main thread; add() may be called from any thread.
class SystemNotifications : public QObject
{
    Q_OBJECT

public:
    static inline const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString InterfaceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString ApplicationName = QStringLiteral("Kivra");
    static inline const QString DefaultActionKey = QStringLiteral("default");
    // The freedesktop sound theme's name of the usual notice sound.
    static inline const QString DefaultSoundName = QStringLiteral("message-new-instant");
    static constexpr int DefaultCallTimeoutMs = 5000;

    // Failure text is empty on success.
    using Completion = std::function<void(const QString& error)>;
    using Fallback = std::function<void(const QString& title, const QString& body)>;

    // The instance on the session bus, made on first use on the main thread.
    static SystemNotifications& shared();

    explicit SystemNotifications(const QDBusConnection& connection, QObject* parent = nullptr);
    ~SystemNotifications() override;

    // Shows the notice after its delay. The completion (optional) runs once on
    // the main thread with the failure text, empty when the server took it.
    void add(const SystemNotificationRequest& request, Completion completion = {});
    // Closes every notice of this process still on screen.
    void removeAllDelivered();

    void setFallback(Fallback fallback);
    void setCallTimeout(int milliseconds);
    int callTimeout() const { return m_timeoutMs; }

    // Server id of the notice now on screen under an identifier; 0 when none.
    uint serverIdFor(const QString& identifier) const;

    // The bus hints for a sound choice ("suppress-sound", "sound-name" or
    // "sound-file"). A named sound is looked up as "<name>.aiff", ".oga", ".ogg"
    // or ".wav" under "sounds" in the user's and the system's data folders; a
    // name that is not found plays the default sound.
    static QVariantMap soundHints(SystemNotificationRequest::Sound sound, const QString& soundName);
    // Where named sounds are looked for, in order (the user's data folder
    // first; the freedesktop sound theme's "stereo" folder last in each).
    static QStringList soundFolders();
    // The file of a named sound; empty when none is found.
    static QString findSoundFile(const QString& name);
    // The names of every sound found there, each once, folder by folder.
    static QStringList soundNames();

signals:
    // The user clicked a notice of ours (its default action).
    void activated(const QVariantMap& userInfo);
    // A notice of ours was closed (by the user, by expiry or by us).
    void closed(const QString& identifier, uint reason);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Delivered
    {
        QString identifier;
        QVariantMap userInfo;
    };

    void deliver(const SystemNotificationRequest& request, const Completion& completion);
    void finishDelivery(QDBusPendingCallWatcher* watcher, const SystemNotificationRequest& request,
                        const Completion& completion);

    QDBusConnection m_connection;
    Fallback m_fallback;
    int m_timeoutMs = DefaultCallTimeoutMs;
    QHash<uint, Delivered> m_delivered;
    QHash<QString, uint> m_idForIdentifier;
};
