#pragma once

#include "foundation/KivraNotificationNames.h"
#include "foundation/PlatformError.h"
#include "platform/NotificationCenter.h"
#include "service/PusherConnection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

// Keeps the signed-in session connected to the user's private channel of the
// push service, and turns each event the service publishes into a named
// notification on the process-wide NotificationCenter, posted on the main
// thread, so that the drops list, the collections, the main window and the
// notice list learn of changes made elsewhere. It also applies the service's
// feature flags, keeps the account's confirmation, organisation and plan
// current, and reconnects after a disconnection.
//
// The connection details come from the settings endpoint ("pusher": "app_key",
// "channel", "auth_url"; "features" go to VeskPreferences::parseFeatureFlags).
// The WebSocket goes to the REST service's own host and port (see
// serviceAddressFor). Lives on the main thread and is destroyed there; start
// and stop may be called from any thread and move there.
class VeskPusherClient : public QObject
{
    Q_OBJECT

public:
    // Posted with a VSKDropRef made from the event's payload.
    static inline const QString ClearCacheNotification = QStringLiteral("VeskPusherClearCacheNotification");
    static inline const QString DropCreatedNotification = QStringLiteral("VeskPusherDropCreatedNotification");
    static inline const QString DropUpdatedNotification = QStringLiteral("VeskPusherDropUpdatedNotification");
    static inline const QString DropFileUpdatedNotification =
        QStringLiteral("VeskPusherDropFileUpdatedNotification");
    static inline const QString DropDeletedNotification = QStringLiteral("VeskPusherDropDeletedNotification");
    // Posted with a VSKDropRef marked as a collection: slug from "id", item
    // count from "items_count".
    static inline const QString CollectionDeletedNotification =
        QStringLiteral("VeskPusherCollectionDeletedNotification");
    static inline const QString CollectionUpdatedNotification =
        QStringLiteral("VeskPusherCollectionUpdatedNotification");
    static inline const QString CollectionCreatedNotification =
        QStringLiteral("VeskPusherCollectionCreatedNotification");
    // Posted with the payload (QVariantMap); "achievement_update" posts
    // KivraNotificationNames::UserDidAchieveGreatThings the same way. (The two
    // below are the shared names themselves, bound at start without a copy.)
    static inline const QString& RemoteUserNotification = KivraNotificationNames::RemoteUserNotification;
    // Posted without an object.
    static inline const QString& UserNotificationShouldBeShowed =
        KivraNotificationNames::UserNotificationShouldBeShowed;

    // Observes "VeskNetworkReachableNotification".
    explicit VeskPusherClient(QObject* parent = nullptr);
    ~VeskPusherClient() override;
    VeskPusherClient(const VeskPusherClient&) = delete;
    VeskPusherClient& operator=(const VeskPusherClient&) = delete;

    // Asks for the connection settings and connects with them. A start
    // replaces a pending delayed one.
    void start();
    // Cancels a pending delayed start, ignores settings still on their way,
    // and disconnects and drops the connection.
    void stop();
    // After settings failed: start again after the delay when the network is
    // reachable now; otherwise when it becomes reachable.
    void restartConnection();
    void bindEventsForChannel(const QString& channel);
    // Drop and collection events; both post on the main thread.
    void sendDropNotification(const QString& notificationName, const QString& pusherEventName,
                              const QVariantMap& event);
    void sendCollectionNotification(const QString& notificationName, const QString& pusherEventName,
                                    const QVariantMap& event);
    void handleDisconnectionWithError(const QString& error);
    // One event of the user's channel as the connection delivers it (its name
    // and decoded payload): routed to its notification; others are ignored.
    void handleEvent(const QString& event, const QVariantMap& data);
    void networkReachable(const Notification& notification);
    // Connects again after the delay.
    void reconnect();

    // The push connection: none before the settings arrive and after stop.
    PusherConnection* client() const { return m_client.data(); }
    // The connection's socket id, empty while not connected. The older REST
    // client sends it as "Socket-Id".
    QString socketId() const;

    // The 5-second delay of restarts and reconnections, scaled for tests.
    static std::chrono::milliseconds reconnectDelay();
    // Scales every delay (not the time limits) of the client and its
    // connection; 1.0 is real time.
    static void setTimeScaleForTesting(double scale);
    // Whether the network is reachable now: a service on this machine always
    // is; otherwise the system's reachability monitor, where "unknown" (or no
    // monitor at all) counts as reachable, since nothing would ever report it
    // reachable later.
    static bool isNetworkReachable();
    // Tests: answers in place of the monitor; an empty function restores it.
    static void setReachabilityForTesting(std::function<bool()> reachable);

    // The WebSocket service address for a REST base address: the same host and
    // port, "wss" unless the host is this machine and the base is plain "http".
    static QUrl serviceAddressFor(const QUrl& restBase);

private:
    void handleSettings(const std::optional<QVariantMap>& settings,
                        const std::optional<PlatformError>& error);
    void dropClient();
    void connectionDidConnect(const QString& socketId);
    void connectionDidDisconnect(const QString& error, bool willReconnect);
    void connectionDidFail(const QString& error);
    void handleUserUpdate(const QVariantMap& payload);

    QPointer<PusherConnection> m_client;
    QTimer m_restartTimer;
    // Counts starts and stops: a settings answer is used only while its start
    // is the latest and no stop came after it.
    quint64 m_generation = 0;
    bool m_started = false;
    bool m_fetchingSettings = false;
};
