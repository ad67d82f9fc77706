// Text frames of the push channel, as the socket hands them to the connection,
// and the events of the user's channel as VeskPusherClient turns them into
// the application's notifications.
#include "fuzz/FuzzTarget.h"

#include "drops/VSKDrop.h"
#include "platform/NotificationCenter.h"
#include "service/PusherConnection.h"
#include "service/VeskPusherClient.h"

#include <QWebSocket>

namespace {

QList<QByteArray> seeds()
{
    return {
        QByteArrayLiteral(
            "{\"event\":\"pusher:ping\",\"data\":{}}\n"
            "{\"event\":\"pusher_internal:subscription_succeeded\",\"channel\":\"drops\"}\n"
            "{\"event\":\"drop_created\",\"channel\":\"drops\",\"data\":\"{\\\"slug\\\":\\\"a\\\"}\"}"),
        QByteArrayLiteral(
            "{\"event\":\"item_update\",\"channel\":\"drops\",\"data\":{\"slug\":\"a\",\"name\":\"shot.png\","
            "\"item_type\":\"image\",\"view_counter\":2}}\n"
            "{\"event\":\"collection_new\",\"channel\":\"drops\",\"data\":{\"id\":7,\"name\":\"Work\","
            "\"items_count\":\"3\"}}\n"
            "{\"event\":\"notification\",\"channel\":\"drops\",\"data\":{\"title\":\"Hi\"}}\n"
            "{\"event\":\"account-message\",\"channel\":\"drops\",\"data\":{}}"),
        QByteArrayLiteral("{\"event\":\"pusher:error\",\"data\":{\"code\":4001,\"message\":\"no\"}}"),
        QByteArrayLiteral("{\"event\":\"drop_updated\",\"channel\":\"drops\",\"data\":{\"slug\":\"b\"}}\n"
                          "{\"event\":\"pusher:pong\"}"),
    };
}

} // namespace

// Each frame is read once, in time linear in its size (frames are at most
// PusherConnection::MaximumMessageSize).
KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 1024, seeds)

// The events of the user's channel that VeskPusherClient answers on this
// machine alone (the others ask the service again).
const char* const clientEvents[] = {
    "clear_cache",    "item_update",  "drop-file-update",   "collection_delete", "collection_update",
    "collection_new", "notification", "achievement_update", "account-message",
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VeskPusherClient client;
    PusherConnection connection(QStringLiteral("key"), QUrl(QStringLiteral("ws://127.0.0.1:9")));
    int events = 0;
    connection.bind(QStringLiteral("drops"), QStringLiteral("drop_created"),
                    [&events](const QString&, const QVariantMap& payload) { events += int(payload.size()); });
    connection.bind(QStringLiteral("drops"), QStringLiteral("drop_updated"),
                    [&events](const QString&, const QVariantMap& payload) { events += int(payload.size()); });
    int delivered = 0;
    for (const char* event : clientEvents) {
        connection.bind(QStringLiteral("drops"), QLatin1String(event),
                        [&delivered](const QString& name, const QVariantMap& payload) {
                            ++delivered;
                            client.handleEvent(name, payload);
                        });
    }
    // Every drop and collection event becomes one notification with a drop.
    int posted = 0;
    QList<NotificationCenter::Token> observers;
    for (const QString* name :
         {&VeskPusherClient::ClearCacheNotification, &VeskPusherClient::DropUpdatedNotification,
          &VeskPusherClient::DropFileUpdatedNotification, &VeskPusherClient::CollectionDeletedNotification,
          &VeskPusherClient::CollectionUpdatedNotification, &VeskPusherClient::CollectionCreatedNotification,
          &VeskPusherClient::RemoteUserNotification, &KivraNotificationNames::UserDidAchieveGreatThings,
          &VeskPusherClient::UserNotificationShouldBeShowed}) {
        const bool collection = name->contains(QLatin1String("Collection"));
        const bool drop = collection || name->contains(QLatin1String("Drop")) ||
                          name->contains(QLatin1String("ClearCache"));
        observers.append(NotificationCenter::defaultCenter().addObserver(
            *name, [&posted, drop, collection](const Notification& notification) {
                ++posted;
                if (!drop)
                    return;
                const VSKDropRef made = notification.object.value<VSKDropRef>();
                if (!made || made->isCollection() != collection)
                    __builtin_trap();
            }));
    }
    connection.subscribe(QStringLiteral("drops"));
    // Opening: the socket exists, and its frames go to the connection as the
    // socket's own signal delivers them. The event loop never runs here, so
    // the socket never really connects.
    connection.connectToService();
    auto* socket = connection.findChild<QWebSocket*>();
    if (!socket)
        __builtin_trap();
    emit socket->textMessageReceived(QStringLiteral(
        "{\"event\":\"pusher:connection_established\",\"data\":\"{\\\"socket_id\\\":\\\"1.2\\\",\\\"activity_"
        "timeout\\\":30}\"}"));
    for (const QByteArray& frame : kivraFuzzBytes(data, size).split('\n'))
        emit socket->textMessageReceived(QString::fromUtf8(frame));
    for (const NotificationCenter::Token observer : observers)
        NotificationCenter::defaultCenter().removeObserver(observer);
    if (posted != delivered)
        __builtin_trap();
    return 0;
}
