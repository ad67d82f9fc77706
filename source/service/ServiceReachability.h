#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>

class QTcpSocket;

// Whether the web service answers. A request that finds no answer (refused,
// timed out, cut) marks the service as waited for; from then on the host and
// port of the service's address are tried every half second (each try given
// one second) until a connection is accepted. Then the requests waiting out a
// retry delay run again at once, not when their delay ends, and waiting ends.
// Lives on the main thread; serviceDidNotAnswer may be called from any thread.
class ServiceReachability : public QObject
{
    Q_OBJECT
public:
    static constexpr int ProbeIntervalMs = 500;
    static constexpr int ProbeTimeLimitMs = 1000;

    static ServiceReachability& shared();

    // From any thread: a request to the service got no answer.
    void serviceDidNotAnswer();
    // From any thread: a request to the service was answered (whatever its
    // status).
    void serviceAnswered();
    // A request's failure that means the service gave no answer at all.
    static bool isNoAnswer(const QString& domain, qint64 code);
    // Any thread: uploads and requests are waiting for the service.
    bool isWaiting() const { return m_waiting.load(); }

signals:
    // Main thread.
    void waitingChanged(bool waiting);
    void serviceAnswersAgain();

private:
    ServiceReachability();
    void startWaiting();
    void stopWaiting();
    void probe();
    void probeEnded(bool connected);

    std::atomic_bool m_waiting{false};
    QTimer* m_interval;  // child: moves to the main thread with this
    QTimer* m_timeLimit; // child
    QPointer<QTcpSocket> m_socket;
};
