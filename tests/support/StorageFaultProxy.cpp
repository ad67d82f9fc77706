/*
 * An HTTP proxy on the loopback address that passes each request to an upstream server or spoils
 * it with a chosen fault. The server and its sockets live on a thread of their own, while tests
 * call the public methods from theirs; the rule and the request log are shared under m_lock, the
 * counters and hold settings through atomics. Each accepted socket gets a connection object that
 * reads the head, asks decide() for a fault, then either relays both ways or answers by itself.
 */
#include "support/StorageFaultProxy.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

// One client connection: one request, then closed.
class StorageFaultProxyConnection final : public QObject
{
public:
    // The client socket is the parent, so deleting the socket deletes this object as well.
    StorageFaultProxyConnection(StorageFaultProxy& proxy, QTcpSocket* client)
        : QObject(client), m_proxy(proxy), m_client(client)
    {
        connect(client, &QTcpSocket::readyRead, this, &StorageFaultProxyConnection::readClient);
        connect(client, &QTcpSocket::disconnected, this, &StorageFaultProxyConnection::clientGone);
    }

private:
    void readClient()
    {
        const QByteArray data = m_client->readAll();
        if (!m_haveHead) {
            // The head can arrive in pieces, so it is gathered until the blank line. What follows
            // the blank line already belongs to the body.
            m_head += data;
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray rest = m_head.mid(end + 4);
            m_head.truncate(end + 4);
            parseHead();
            m_haveHead = true;
            // Counted before startUpstream() runs, so this request is included in the number that
            // the hold waits for.
            m_proxy.opened();
            m_counted = true;
            m_fault = m_proxy.decide(m_method, m_target);
            // Called even when no body bytes came with the head, since a request without a body
            // gets no further readyRead to trigger its fault. Relayed bytes wait in m_pending
            // until the upstream is connected.
            body(rest);
            if (m_fault == StorageFaultProxy::Fault::None)
                startUpstream();
            return;
        }
        body(data);
    }

    void parseHead()
    {
        // Lines are split at the line feed and trimmed of the carriage return. "PUT /a HTTP/1.1"
        // gives method "PUT" and target "/a"; without a Content-Length the length stays 0.
        const QList<QByteArray> lines = m_head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        m_method = first.value(0);
        m_target = first.value(1);
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                m_length = line.mid(colon + 1).trimmed().toLongLong();
        }
    }

    void body(const QByteArray& data)
    {
        // Nothing new to count while body bytes are still owed. With a length of 0 the test is
        // false, so the faults below act at once.
        if (data.isEmpty() && m_received < m_length)
            return;
        m_received += data.size();
        switch (m_fault) {
        case StorageFaultProxy::Fault::None:
            m_pending += data;
            flushUpstream();
            break;
        case StorageFaultProxy::Fault::Status500:
        case StorageFaultProxy::Fault::Status403:
            // Answers only after the whole body was received, so the client finishes sending
            // first; m_answered keeps later bytes from causing a second answer.
            if (m_received >= m_length && !m_answered) {
                m_answered = true;
                const bool refused = m_fault == StorageFaultProxy::Fault::Status403;
                const QByteArray xml =
                    refused ? "<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code></Error>"
                            : "<?xml version=\"1.0\"?><Error><Code>InternalError</Code></Error>";
                m_client->write(
                    QByteArray(refused ? "HTTP/1.1 403 Forbidden" : "HTTP/1.1 500 Internal Server Error") +
                    "\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(xml.size()) + "\r\n\r\n" + xml);
                m_client->disconnectFromHost();
            }
            break;
        case StorageFaultProxy::Fault::Empty201:
            if (m_received >= m_length && !m_answered) {
                m_answered = true;
                m_client->write("HTTP/1.1 201 Created\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
                m_client->disconnectFromHost();
            }
            break;
        case StorageFaultProxy::Fault::ResetMidBody:
            // With a Content-Length of 1000 the reset comes once 500 or more body bytes have
            // arrived.
            if (m_received >= m_length / 2 && !m_answered) {
                m_answered = true;
                // Linger on with a time of 0 makes closing the socket send a reset instead of an
                // orderly end. It has to be set before abort() closes the descriptor.
                const linger reset{1, 0};
                ::setsockopt(int(m_client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                m_client->abort();
            }
            break;
        // The body is read and dropped and no answer is sent, so the connection stays open until
        // the client gives up.
        case StorageFaultProxy::Fault::Stall:
            break;
        }
    }

    void startUpstream()
    {
        // Held until enough requests are open together (or the time is up).
        // Once that many were open, the gate stays open.
        if (m_proxy.holdCount.load() > 0 && m_proxy.open() >= m_proxy.holdCount.load())
            m_proxy.holdCount = 0;
        // Polls every 5 ms rather than blocking, because all connections share this thread. With a
        // count of 3, two requests keep polling until the third sets the count to 0, and their
        // next poll lets them through. The deadline runs from this connection's own first check;
        // after it the request goes on alone.
        if (m_proxy.holdCount.load() > 0) {
            if (!m_holdDeadline)
                m_holdDeadline = std::make_unique<QDeadlineTimer>(m_proxy.holdTimeoutMs.load());
            if (!m_holdDeadline->hasExpired()) {
                QTimer::singleShot(5, this, &StorageFaultProxyConnection::startUpstream);
                return;
            }
        }
        m_upstream = new QTcpSocket(this);
        connect(m_upstream, &QTcpSocket::connected, this, [this] {
            m_upstreamReady = true;
            QByteArray head;
            // Drops the closing blank line so that the replacement headers can be added before a
            // new one.
            const QList<QByteArray> lines = m_head.left(m_head.size() - 4).split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
                // Index 0 is the request line, which is kept as it is. Host must name the
                // upstream, and Connection is replaced with "close" so that the end of the answer
                // shows as a disconnect.
                if (i > 0 && (name == "host" || name == "connection"))
                    continue;
                head += line + "\r\n";
            }
            head += "Host: " + m_proxy.m_upstream.host().toUtf8() + ':' +
                    QByteArray::number(m_proxy.m_upstream.port()) + "\r\nConnection: close\r\n\r\n";
            m_upstream->write(head);
            // Sends the body bytes queued while connecting; they must follow the head.
            flushUpstream();
        });
        connect(m_upstream, &QTcpSocket::readyRead, this, [this] {
            QByteArray data = m_upstream->readAll();
            // The answer's head is held back until complete so its Connection header can be
            // swapped for "close"; after that, bytes pass unchanged.
            if (!m_relayedHead) {
                m_answerHead += data;
                const qsizetype end = m_answerHead.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                QByteArray head;
                for (const QByteArray& raw : m_answerHead.left(end).split('\n')) {
                    const QByteArray line = raw.trimmed();
                    if (line.toLower().startsWith("connection:"))
                        continue;
                    head += line + "\r\n";
                }
                data = head + "Connection: close\r\n\r\n" + m_answerHead.mid(end + 4);
                m_relayedHead = true;
            }
            m_client->write(data);
        });
        connect(m_upstream, &QTcpSocket::disconnected, this, [this] {
            // Forwards what is still buffered before closing; disconnectFromHost() lets pending
            // writes finish first.
            if (m_upstream->bytesAvailable() > 0)
                m_client->write(m_upstream->readAll());
            m_client->disconnectFromHost();
        });
        m_upstream->connectToHost(m_proxy.m_upstream.host(), quint16(m_proxy.m_upstream.port()));
    }

    void flushUpstream()
    {
        if (m_upstreamReady && !m_pending.isEmpty()) {
            m_upstream->write(m_pending);
            m_pending.clear();
        }
    }

    void clientGone()
    {
        // A client that leaves before its head was complete was never counted, so it must not
        // lower the count.
        if (m_counted) {
            m_counted = false;
            m_proxy.closed();
        }
        if (m_upstream)
            m_upstream->abort();
        // Deferred because this runs inside a signal of the very socket being deleted, which also
        // owns this object.
        m_client->deleteLater();
    }

    StorageFaultProxy& m_proxy;
    QTcpSocket* m_client;
    QPointer<QTcpSocket> m_upstream;
    QByteArray m_head;
    bool m_haveHead = false;
    bool m_counted = false;
    QByteArray m_method;
    QByteArray m_target;
    qint64 m_length = 0;
    qint64 m_received = 0;
    StorageFaultProxy::Fault m_fault = StorageFaultProxy::Fault::None;
    bool m_answered = false;
    QByteArray m_pending;
    bool m_upstreamReady = false;
    QByteArray m_answerHead;
    bool m_relayedHead = false;
    std::unique_ptr<QDeadlineTimer> m_holdDeadline;
};

StorageFaultProxy::StorageFaultProxy(const QUrl& upstream)
    : m_upstream(upstream), m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("fault-proxy"));
    m_thread->start();
}

StorageFaultProxy::~StorageFaultProxy()
{
    // The server must be deleted on the thread it lives on, so the deletion is queued there and
    // awaited before quit() ends that event loop.
    if (m_server) {
        QSemaphore done;
        QMetaObject::invokeMethod(
            m_server,
            [this, &done] {
                delete m_server; // its sockets and connections with it
                m_server = nullptr;
                done.release();
            },
            Qt::QueuedConnection);
        done.tryAcquire(1, 5000);
    }
    m_thread->quit();
    m_thread->wait(5000);
}

bool StorageFaultProxy::start()
{
    QSemaphore done;
    // Has no parent, since an object with a parent cannot be moved to another thread.
    auto* server = new QTcpServer;
    server->moveToThread(m_thread.get());
    QMetaObject::invokeMethod(
        server,
        [this, server, &done] {
            m_server = server;
            QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                // Takes every waiting connection, until nextPendingConnection() returns null.
                while (QTcpSocket* client = server->nextPendingConnection())
                    new StorageFaultProxyConnection(*this, client);
            });
            // Port 0 lets the system pick a free port. m_port is set only on success, which is how
            // the return value below tells a failed listen.
            if (server->listen(QHostAddress::LocalHost, 0))
                m_port = server->serverPort();
            done.release();
        },
        Qt::QueuedConnection);
    return done.tryAcquire(1, 5000) && m_port != 0;
}

QUrl StorageFaultProxy::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void StorageFaultProxy::setRule(Rule rule)
{
    QMutexLocker locker(&m_lock);
    m_rule = std::move(rule);
}

// A count of 0 switches the hold off.
void StorageFaultProxy::holdUntilConcurrent(int count, int timeoutMs)
{
    holdCount = count;
    holdTimeoutMs = timeoutMs;
}

QString StorageFaultProxy::rewrite(const QString& address) const
{
    QUrl url(address);
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url.toString(QUrl::FullyEncoded);
}

QList<StorageFaultProxy::Record> StorageFaultProxy::requests() const
{
    QMutexLocker locker(&m_lock);
    return m_requests;
}

StorageFaultProxy::Fault StorageFaultProxy::decide(const QByteArray& method, const QByteArray& target)
{
    QMutexLocker locker(&m_lock);
    // Requests are numbered from 1, in the order their heads were completed. The rule runs with
    // m_lock held, so it must not call setRule() or requests(), which take the same lock.
    const Fault fault = m_rule ? m_rule(int(m_requests.size()) + 1, method, target) : Fault::None;
    m_requests.append({method, target, fault});
    return fault;
}

void StorageFaultProxy::opened()
{
    const int now = ++m_open;
    int seen = m_maxConcurrent.load();
    // Raises the maximum without a lock. A failed exchange reloads seen: with now 3 and seen 2, if
    // another thread has stored 4 meanwhile, seen becomes 4 and the loop ends.
    while (now > seen && !m_maxConcurrent.compare_exchange_weak(seen, now)) {
    }
}

void StorageFaultProxy::closed()
{
    --m_open;
}
