#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QTcpServer;

// An HTTP proxy on loopback between the client and the object store, for
// tests: it forwards each request to the store (with the store's Host, so
// presigned signatures still match) and relays the answer, or injects a fault
// chosen per request. Each request is answered with "Connection: close".
// Runs on a thread of its own.
class StorageFaultProxy
{
public:
    enum class Fault
    {
        None,
        Status500,    // the body is read, then 500 with an XML error
        Status403,    // the same with 403
        Empty201,     // the body is read, then 201 with no body (and nothing stored)
        ResetMidBody, // the connection is reset after half the body
        Stall         // the body is read and nothing is ever answered
    };
    // Decides the fault of one request: its number (1-based, in arrival order),
    // method and target (path and query).
    using Rule = std::function<Fault(int number, const QByteArray& method, const QByteArray& target)>;

    struct Record
    {
        QByteArray method;
        QByteArray target;
        Fault fault = Fault::None;
    };

    explicit StorageFaultProxy(const QUrl& upstream);
    ~StorageFaultProxy();

    bool start();
    QUrl url() const;
    void setRule(Rule rule);
    // Requests are held (not forwarded) until this many are open at once, or
    // the time has passed; 0 forwards at once.
    void holdUntilConcurrent(int count, int timeoutMs);

    // The address with the store's scheme, host and port replaced by the proxy's.
    QString rewrite(const QString& address) const;

    QList<Record> requests() const;
    int maxConcurrent() const { return m_maxConcurrent.load(); }
    int open() const { return m_open.load(); }

private:
    friend class StorageFaultProxyConnection;
    Fault decide(const QByteArray& method, const QByteArray& target);
    void opened();
    void closed();

    const QUrl m_upstream;
    std::unique_ptr<QThread> m_thread;
    QTcpServer* m_server = nullptr; // lives on m_thread
    quint16 m_port = 0;
    mutable QMutex m_lock;
    Rule m_rule;
    QList<Record> m_requests;
    std::atomic_int m_open{0};
    std::atomic_int m_maxConcurrent{0};

public:
    std::atomic_int holdCount{0};
    std::atomic_int holdTimeoutMs{0};
};
