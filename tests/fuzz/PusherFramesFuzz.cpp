// Text frames of the push channel, as the socket hands them to the connection.
#include "fuzz/FuzzTarget.h"

#include "service/PusherConnection.h"

#include <QWebSocket>

namespace {

QList<QByteArray> seeds()
{
    return {
        QByteArrayLiteral(
            "{\"event\":\"pusher:ping\",\"data\":{}}\n"
            "{\"event\":\"pusher_internal:subscription_succeeded\",\"channel\":\"drops\"}\n"
            "{\"event\":\"drop_created\",\"channel\":\"drops\",\"data\":\"{\\\"slug\\\":\\\"a\\\"}\"}"),
        QByteArrayLiteral("{\"event\":\"pusher:error\",\"data\":{\"code\":4001,\"message\":\"no\"}}"),
        QByteArrayLiteral("{\"event\":\"drop_updated\",\"channel\":\"drops\",\"data\":{\"slug\":\"b\"}}\n"
                          "{\"event\":\"pusher:pong\"}"),
    };
}

} // namespace

// Each frame is read once, in time linear in its size (frames are at most
// PusherConnection::MaximumMessageSize).
KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 1024, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PusherConnection connection(QStringLiteral("key"), QUrl(QStringLiteral("ws://127.0.0.1:9")));
    int events = 0;
    connection.bind(QStringLiteral("drops"), QStringLiteral("drop_created"),
                    [&events](const QString&, const QVariantMap& payload) { events += int(payload.size()); });
    connection.bind(QStringLiteral("drops"), QStringLiteral("drop_updated"),
                    [&events](const QString&, const QVariantMap& payload) { events += int(payload.size()); });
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
    return 0;
}
