#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>

class QWebSocket;

// One connection to a push service speaking the Pusher Channels protocol
// (version 7) over a WebSocket: the handshake that gives the socket id,
// subscriptions (private channels authorised by a POST of the socket id and
// the channel name to the authorisation address, through the REST client and
// so with the account token), events bound per channel, pings both ways and
// its own reconnection after a dropped connection.
//
// Lives on the thread that made it, which must run an event loop (the main
// thread in the application); every call and every signal happens there.
// Nothing it logs carries a token or a channel signature.
class PusherConnection : public QObject
{
    Q_OBJECT

public:
    // Every delay and time limit of the connection.
    struct Timing
    {
        // Its own reconnection after a connection that was up drops.
        std::chrono::milliseconds reconnectDelay{5000};
        // From opening the socket to the service's connection_established.
        std::chrono::milliseconds handshakeTimeout{10000};
        // Longest quiet time before a ping; the service may ask for less.
        std::chrono::milliseconds activityTimeout{120000};
        // From a ping of ours to its pong; then the connection counts as lost.
        std::chrono::milliseconds pongTimeout{30000};
        // A failed channel authorisation is tried again after this delay,
        // doubled after every further failure up to authRetryMaximum.
        std::chrono::milliseconds authRetryDelay{5000};
        std::chrono::milliseconds authRetryMaximum{300000};
    };

    // An event of a bound name on a channel; data is the event's payload when
    // it is a JSON object (sent as an object or as a JSON text), else empty.
    using EventHandler = std::function<void(const QString& event, const QVariantMap& data)>;

    static constexpr int ProtocolVersion = 7;
    // Largest message taken from the service; longer ones close the socket.
    static constexpr qint64 MaximumMessageSize = 1024 * 1024;

    // serviceAddress: "ws" or "wss" with host and port; the connection goes
    // to "/app/<appKey>" there.
    PusherConnection(const QString& appKey, const QUrl& serviceAddress, QObject* parent = nullptr);
    ~PusherConnection() override;

    // The WebSocket address for an application key:
    // <service>/app/<key>?protocol=7&client=kivra&version=<version>.
    static QUrl socketURL(const QUrl& serviceAddress, const QString& appKey, const QString& clientVersion);

    QUrl url() const { return m_url; }
    void setAuthorizationURL(const QUrl& url) { m_authorizationURL = url; }
    QUrl authorizationURL() const { return m_authorizationURL; }
    void setTiming(const Timing& timing) { m_timing = timing; }
    const Timing& timing() const { return m_timing; }

    // Subscribes to the channel now when connected, and again after every
    // reconnection.
    void subscribe(const QString& channel);
    void bind(const QString& channel, const QString& event, EventHandler handler);

    // Opens the connection unless it is open or opening.
    void connectToService();
    // connectToService after the delay; a later call replaces an earlier one.
    void connectAfter(std::chrono::milliseconds delay);
    // Closes the connection and forgets a pending connectAfter.
    void disconnectFromService();

    bool isConnected() const { return m_state == State::Connected; }
    // Empty while not connected.
    QString socketId() const { return m_socketId; }
    bool isSubscribed(const QString& channel) const;

signals:
    void connected(const QString& socketId);
    // A connection that was up ended without disconnectFromService. With
    // willReconnect it opens again after the reconnect delay by itself.
    void disconnected(const QString& error, bool willReconnect);
    // Opening failed (refused, handshake refused or timed out); no retry of
    // its own.
    void failed(const QString& error);
    void subscriptionSucceeded(const QString& channel);
    // The authorisation or the subscription was refused; it is tried again
    // after the authorisation back-off while the connection stays up.
    void subscriptionFailed(const QString& channel, const QString& reason);

private:
    enum class State
    {
        Closed,
        Opening,
        Connected
    };
    struct Channel
    {
        bool subscribed = false;
        bool pending = false;
        std::chrono::milliseconds nextRetryDelay{0};
        QHash<QString, EventHandler> handlers;
    };

    void onTextMessage(const QString& text);
    void onEstablished(const QVariantMap& data);
    void onServiceError(const QVariantMap& data, const QString& channel);
    void onChannelEvent(const QString& channel, const QString& event, const QVariant& data);
    void onSocketGone(const QString& error, int closeCode);
    void subscribeNow(const QString& channel);
    void authorize(const QString& channel);
    void sendSubscribe(const QString& channel, const QString& auth);
    void subscriptionRefused(const QString& channel, const QString& reason);
    void send(const QString& event, const QVariant& data, const QString& channel = {});
    void restartActivityTimer();
    void sendPing();
    void dropSocket(bool closeGracefully);

    const QString m_appKey;
    const QUrl m_url;
    QUrl m_authorizationURL;
    Timing m_timing;
    State m_state = State::Closed;
    QString m_socketId;
    // Grows with every socket, so that late answers and timers of an earlier
    // one are recognised and dropped.
    quint64 m_epoch = 0;
    std::chrono::milliseconds m_activityTimeout{0};
    QPointer<QWebSocket> m_socket;
    QHash<QString, Channel> m_channels;
    QTimer m_connectTimer;
    QTimer m_handshakeTimer;
    QTimer m_activityTimer;
    QTimer m_pongTimer;
};
