/*
 * Runs one WebSocket at a time through Closed, Opening and Connected. connectToService opens it,
 * onTextMessage sorts the incoming messages, and onEstablished marks the connection up and
 * subscribes the known channels. Failures and time-outs meet in onSocketGone, which tears down
 * through dropSocket before it signals. Channels and their handlers outlive the socket, while
 * subscription marks do not. m_epoch changes with each opening and teardown, and delayed work
 * compares it before acting.
 */
#include "service/PusherConnection.h"

#include "platform/BuildInfo.h"
#include "platform/Dispatch.h"
#include "platform/JobDescription.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

namespace {
// A message's "data": an object as it is, a JSON text holding an object
// parsed; anything else gives an empty map.
QVariantMap dataObject(const QJsonValue& data)
{
    if (data.isObject())
        return data.toObject().toVariantMap();
    // The protocol often sends "data" as JSON text inside the JSON message, which needs this
    // second parse.
    if (data.isString()) {
        const QJsonDocument inner = QJsonDocument::fromJson(data.toString().toUtf8());
        if (inner.isObject())
            return inner.object().toVariantMap();
    }
    return {};
}

bool isRefusalCode(int code)
{
    // 4000-4099: the service will not take this connection as it is.
    return code >= 4000 && code < 4100;
}

QString closeDescription(const QWebSocket* socket)
{
    const int code = int(socket->closeCode());
    const QString reason = socket->closeReason();
    return reason.isEmpty() ? QStringLiteral("closed (%1)").arg(code)
                            : QStringLiteral("closed (%1: %2)").arg(code).arg(reason);
}

// Channels with these prefixes need a signature from the authorisation address; other names are
// subscribed to directly.
bool needsAuthorization(const QString& channel)
{
    return channel.startsWith(QLatin1String("private-")) || channel.startsWith(QLatin1String("presence-"));
}
} // namespace

PusherConnection::PusherConnection(const QString& appKey, const QUrl& serviceAddress, QObject* parent)
    : QObject(parent), m_appKey(appKey), m_url(socketURL(serviceAddress, appKey, BuildInfo::shortVersion()))
{
    for (QTimer* timer : {&m_connectTimer, &m_handshakeTimer, &m_activityTimer, &m_pongTimer})
        timer->setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &PusherConnection::connectToService);
    // The time-outs pass close code 0, which is outside the refusal range. This one strikes while
    // Opening and so ends in failed; the pong time-out strikes while Connected and so leads to a
    // reconnection.
    connect(&m_handshakeTimer, &QTimer::timeout, this,
            [this] { onSocketGone(QStringLiteral("no connection_established within the time limit"), 0); });
    connect(&m_activityTimer, &QTimer::timeout, this, &PusherConnection::sendPing);
    connect(&m_pongTimer, &QTimer::timeout, this,
            [this] { onSocketGone(QStringLiteral("pong reply not received"), 0); });
}

PusherConnection::~PusherConnection()
{
    // Disconnected first, so that the abort cannot call back into an object being destroyed. The
    // socket itself is a child and is deleted with it.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QUrl PusherConnection::socketURL(const QUrl& serviceAddress, const QString& appKey,
                                 const QString& clientVersion)
{
    QUrl url(serviceAddress);
    // The key is already percent-encoded, hence TolerantMode: the default mode would encode the
    // percent signs again and turn "a b" into "a%2520b". Any path in the service address is
    // replaced.
    url.setPath(QStringLiteral("/app/") + QString::fromLatin1(QUrl::toPercentEncoding(appKey)),
                QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QString::number(ProtocolVersion));
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("kivra"));
    if (!clientVersion.isEmpty())
        query.addQueryItem(QStringLiteral("version"), clientVersion);
    url.setQuery(query);
    return url;
}

void PusherConnection::subscribe(const QString& channel)
{
    // The lookup creates the entry even while disconnected; onEstablished later subscribes to
    // whatever is in the map.
    Channel& entry = m_channels[channel];
    if (isConnected() && !entry.subscribed && !entry.pending)
        subscribeNow(channel);
}

void PusherConnection::bind(const QString& channel, const QString& event, EventHandler handler)
{
    // One handler per event name: a second bind replaces the first. Binding also creates the
    // channel entry, so the next connection subscribes to it even without a call to subscribe.
    m_channels[channel].handlers.insert(event, std::move(handler));
}

bool PusherConnection::isSubscribed(const QString& channel) const
{
    const auto it = m_channels.constFind(channel);
    return it != m_channels.constEnd() && it->subscribed;
}

void PusherConnection::connectAfter(std::chrono::milliseconds delay)
{
    m_connectTimer.start(std::max(delay, std::chrono::milliseconds(0)));
}

void PusherConnection::connectToService()
{
    // m_socket is set from opening until dropSocket, so this covers both the opening and the
    // connected state.
    if (m_socket)
        return;
    // A direct call overtakes a scheduled one, which must not fire later.
    m_connectTimer.stop();
    ++m_epoch;
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(quint64(MaximumMessageSize));
    socket->setMaxAllowedIncomingFrameSize(quint64(MaximumMessageSize));
    m_socket = socket;
    m_state = State::Opening;
    connect(socket, &QWebSocket::textMessageReceived, this, &PusherConnection::onTextMessage);
    // One failure can raise both error and disconnected. Whichever comes first clears m_socket
    // through onSocketGone, so the comparison lets the failure be handled once.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            onSocketGone(closeDescription(socket), int(socket->closeCode()));
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, socket] {
        if (socket == m_socket)
            onSocketGone(socket->errorString(), int(socket->closeCode()));
    });
    // Started before open, so the limit covers the network connection and the WebSocket handshake
    // as well as the wait for connection_established.
    m_handshakeTimer.start(m_timing.handshakeTimeout);
    socket->open(m_url);
}

void PusherConnection::disconnectFromService()
{
    m_connectTimer.stop();
    dropSocket(true);
}

void PusherConnection::dropSocket(bool closeGracefully)
{
    // Makes authorisation answers and retry timers of this socket stale, even if no new socket
    // follows.
    ++m_epoch;
    m_handshakeTimer.stop();
    m_activityTimer.stop();
    m_pongTimer.stop();
    if (QWebSocket* socket = m_socket) {
        // Cleared and disconnected before closing, so that closing does not come back as a lost
        // connection.
        m_socket = nullptr;
        socket->disconnect(this);
        // A socket that failed or was cut has nobody left to say goodbye to.
        if (closeGracefully && socket->state() == QAbstractSocket::ConnectedState)
            socket->close(QWebSocketProtocol::CloseCodeNormal);
        else
            socket->abort();
        // Deleted later because this may run inside one of the socket's own signals, for example
        // when onTextMessage leads to onSocketGone.
        socket->deleteLater();
    }
    m_state = State::Closed;
    m_socketId.clear();
    // Entries, handlers and nextRetryDelay stay: the next connection subscribes again, and the
    // back-off continues where it was until a subscription succeeds.
    for (Channel& channel : m_channels) {
        channel.subscribed = false;
        channel.pending = false;
    }
}

void PusherConnection::onSocketGone(const QString& error, int closeCode)
{
    // Read before dropSocket, which sets the state to Closed.
    const bool wasUp = m_state == State::Connected;
    dropSocket(false);
    if (!wasUp) {
        emit failed(error);
        return;
    }
    // Code 4001 stops the reconnection; 1006, 4200 and the 0 of a time-out do not.
    const bool willReconnect = !isRefusalCode(closeCode);
    // Scheduled first, so that a receiver that disconnects cancels it.
    if (willReconnect)
        connectAfter(m_timing.reconnectDelay);
    emit disconnected(error, willReconnect);
}

void PusherConnection::onTextMessage(const QString& text)
{
    // Invalid JSON and JSON that is not an object both give an empty object here, and so an empty
    // event name.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject message = document.object();
    const QString event = message.value(QStringLiteral("event")).toString();
    if (event.isEmpty()) {
        Log::warning(QStringLiteral("[pusher] unreadable message from the service"));
        return;
    }
    const QString channel = message.value(QStringLiteral("channel")).toString();
    const QJsonValue data = message.value(QStringLiteral("data"));

    // Any message with an event name proves the connection alive. During Opening the handshake
    // timer is in charge instead, and onEstablished starts the activity timer itself.
    if (m_state == State::Connected)
        restartActivityTimer();
    if (event == QLatin1String("pusher:connection_established")) {
        // A repeated connection_established is ignored, so it cannot replace the socket id or
        // subscribe again.
        if (m_state == State::Opening)
            onEstablished(dataObject(data));
    } else if (event == QLatin1String("pusher:error")) {
        onServiceError(dataObject(data), channel);
    } else if (event == QLatin1String("pusher:ping")) {
        send(QStringLiteral("pusher:pong"), QVariantMap());
    } else if (event == QLatin1String("pusher:pong")) {
        // Any message counts as activity; the pong timer stopped above.
    } else if (m_state == State::Connected && !channel.isEmpty()) {
        onChannelEvent(channel, event, data.toVariant());
    }
}

void PusherConnection::onEstablished(const QVariantMap& data)
{
    const QString socketId = data.value(QStringLiteral("socket_id")).toString();
    if (socketId.isEmpty()) {
        onSocketGone(QStringLiteral("connection_established without a socket id"), 0);
        return;
    }
    m_handshakeTimer.stop();
    m_state = State::Connected;
    m_socketId = socketId;
    // Given in seconds, and able only to shorten the limit: with the default of 120000 ms, 30
    // gives 30000 ms while 300 changes nothing. A missing value reads as 0 and keeps the limit.
    const qint64 announced = data.value(QStringLiteral("activity_timeout")).toLongLong();
    m_activityTimeout = m_timing.activityTimeout;
    if (announced > 0)
        m_activityTimeout = std::min(m_activityTimeout, std::chrono::milliseconds(announced * 1000));
    restartActivityTimer();

    // A receiver of connected may delete this object or close the connection, so both are checked
    // before members are used again.
    const QPointer<PusherConnection> self(this);
    const quint64 epoch = m_epoch;
    emit connected(socketId);
    if (!self || epoch != m_epoch)
        return;
    // Over a copy: a receiver of a signal sent on the way may add channels.
    for (const QString& channel : m_channels.keys())
        subscribeNow(channel);
}

void PusherConnection::onServiceError(const QVariantMap& data, const QString& channel)
{
    const QVariant code = data.value(QStringLiteral("code"));
    const QString message = data.value(QStringLiteral("message")).toString();
    Log::warning(QStringLiteral("[pusher] service error %1: %2")
                     .arg(code.isNull() ? QStringLiteral("-") : code.toString(), message));
    // Numbered errors end the connection (the close follows); the others
    // answer a request of ours, and while connected that is a subscription.
    if (!code.isNull() || m_state != State::Connected)
        return;
    // An error that names no known channel cannot be matched to one request, so each pending
    // subscription counts as refused. The names are collected first because subscriptionRefused
    // emits a signal, whose receiver may change the map.
    QStringList refused;
    if (!channel.isEmpty() && m_channels.contains(channel))
        refused << channel;
    else
        for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it)
            if (it->pending)
                refused << it.key();
    for (const QString& name : refused)
        subscriptionRefused(name, message);
}

void PusherConnection::onChannelEvent(const QString& channel, const QString& event, const QVariant& data)
{
    const auto it = m_channels.find(channel);
    if (it == m_channels.end())
        return;
    if (event == QLatin1String("pusher_internal:subscription_succeeded")) {
        // Updated before the signal, so that isSubscribed is already true for its receivers. The
        // delay returns to 0, and a later refusal starts the back-off afresh.
        it->subscribed = true;
        it->pending = false;
        it->nextRetryDelay = std::chrono::milliseconds(0);
        Log::info(QStringLiteral("[pusher] subscribed to %1").arg(channel));
        emit subscriptionSucceeded(channel);
        return;
    }
    // Handlers see events only after the subscription is confirmed, and not the protocol's
    // internal ones.
    if (!it->subscribed || event.startsWith(QLatin1String("pusher_internal:")))
        return;
    const auto handler = it->handlers.constFind(event);
    if (handler != it->handlers.constEnd() && *handler)
        (*handler)(event, dataObject(QJsonValue::fromVariant(data)));
}

void PusherConnection::subscribeNow(const QString& channel)
{
    Channel& entry = m_channels[channel];
    // Checked again for each channel, since a signal sent for an earlier one may have closed the
    // connection or subscribed to this one already.
    if (!isConnected() || entry.subscribed || entry.pending)
        return;
    // Set before the request goes out and kept until the answer, so that further calls do not send
    // a second one.
    entry.pending = true;
    if (needsAuthorization(channel))
        authorize(channel);
    else
        sendSubscribe(channel, QString());
}

void PusherConnection::authorize(const QString& channel)
{
    if (!m_authorizationURL.isValid() || m_authorizationURL.isRelative()) {
        subscriptionRefused(channel, QStringLiteral("no authorisation address"));
        return;
    }
    HttpRequest request = VSKAPIv5::shared().defaultRequest(m_authorizationURL);
    request.method = QStringLiteral("POST");
    const QVariantMap parameters{{QStringLiteral("socket_id"), m_socketId},
                                 {QStringLiteral("channel_name"), channel}};
    // The signature is made for one socket id, so an answer that arrives after a reconnection is
    // useless. The pointer and the epoch are checked on the main thread, where this object lives.
    const QPointer<PusherConnection> self(this);
    const quint64 epoch = m_epoch;
    auto answer = [self, epoch, channel](std::optional<QByteArray> body, int status,
                                         std::optional<PlatformError> error) {
        Dispatch::onMainThread([self, epoch, channel, body = std::move(body), status,
                                error = std::move(error)] {
            if (!self || epoch != self->m_epoch)
                return;
            QString auth;
            if (!error && status == 200 && body) {
                auth = QJsonDocument::fromJson(*body).object().value(QStringLiteral("auth")).toString();
                // A usable signature begins with the application key and a colon; anything else is
                // treated as a refusal instead of being sent on.
                if (!auth.startsWith(self->m_appKey + QLatin1Char(':')))
                    auth.clear();
            }
            if (!auth.isEmpty())
                self->sendSubscribe(channel, auth);
            else if (error)
                self->subscriptionRefused(channel,
                                          QStringLiteral("authorisation failed: %1").arg(error->domain));
            else if (status != 200)
                self->subscriptionRefused(channel,
                                          QStringLiteral("authorisation refused with status %1").arg(status));
            else
                self->subscriptionRefused(channel,
                                          QStringLiteral("authorisation answer without a usable auth"));
        });
    };
    // The refusal is this connection's to handle: no notice or alert for it.
    Dispatch::background([request, parameters, answer = std::move(answer)]() mutable {
        VSKAPIv5::shared().apiCallWithStatus(request, parameters, JobPriority::High, std::move(answer), true);
    });
}

void PusherConnection::sendSubscribe(const QString& channel, const QString& auth)
{
    QVariantMap data{{QStringLiteral("channel"), channel}};
    if (!auth.isEmpty())
        data.insert(QStringLiteral("auth"), auth);
    send(QStringLiteral("pusher:subscribe"), data);
}

void PusherConnection::subscriptionRefused(const QString& channel, const QString& reason)
{
    Channel& entry = m_channels[channel];
    entry.pending = false;
    // With the default timing the delays run 5, 10, 20, 40, 80, 160 and then 300 seconds, since
    // 320 exceeds the maximum.
    entry.nextRetryDelay = entry.nextRetryDelay.count() == 0
                               ? m_timing.authRetryDelay
                               : std::min(entry.nextRetryDelay * 2, m_timing.authRetryMaximum);
    const auto delay = entry.nextRetryDelay;
    Log::error(QStringLiteral("[pusher] subscription to %1 refused: %2 - trying again in %3 ms")
                   .arg(channel, reason)
                   .arg(delay.count()));
    // The retry belongs to this connection: after a reconnection onEstablished subscribes to all
    // channels anyway, so an old timer does nothing.
    const quint64 epoch = m_epoch;
    QTimer::singleShot(delay, this, [this, epoch, channel] {
        if (epoch == m_epoch && isConnected())
            subscribeNow(channel);
    });
    emit subscriptionFailed(channel, reason);
}

void PusherConnection::send(const QString& event, const QVariant& data, const QString& channel)
{
    // Messages are dropped, not queued, while the socket is not connected; subscriptions are sent
    // again after the next handshake.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    QJsonObject message{{QStringLiteral("event"), event},
                        {QStringLiteral("data"), QJsonValue::fromVariant(data)}};
    if (!channel.isEmpty())
        message.insert(QStringLiteral("channel"), channel);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void PusherConnection::restartActivityTimer()
{
    // Stopping the pong timer is what accepts a reply: any message received in time cancels the
    // pending time-out, not just a pong.
    m_pongTimer.stop();
    m_activityTimer.start(m_activityTimeout);
}

void PusherConnection::sendPing()
{
    if (!isConnected())
        return;
    send(QStringLiteral("pusher:ping"), QVariantMap());
    // The activity timer stays stopped until a message arrives, so one ping is outstanding at a
    // time. With the default timing a silent connection is given up after 120 + 30 = 150 seconds.
    m_pongTimer.start(m_timing.pongTimeout);
}
