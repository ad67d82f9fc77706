/*
 * Tracks whether the service is being waited for and probes it with plain TCP connections until
 * one is accepted. Reports from other threads are queued to the object's own thread, where the
 * timers and the socket are used. Each probe ends in probeEnded(), through the socket's signals or
 * the time limit, and a failed one starts the interval timer for the next. Waiting ends either by
 * a successful probe or by an answered request, and the atomic flag makes repeated reports
 * harmless.
 */
#include "service/ServiceReachability.h"

#include "foundation/PlatformError.h"
#include "platform/JobManager.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QUrl>

ServiceReachability& ServiceReachability::shared()
{
    static ServiceReachability* instance = [] {
        // It has no parent, which moveToThread() requires; the two timers are its children and
        // move along with it.
        auto* made = new ServiceReachability;
        // Made on whatever thread asked first; it works on the main thread and
        // lives as long as the process.
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *instance;
}

ServiceReachability::ServiceReachability() : m_interval(new QTimer(this)), m_timeLimit(new QTimer(this))
{
    m_interval->setInterval(ProbeIntervalMs);
    // Single shot, because the next try is scheduled only once the last has ended; a slow probe
    // therefore never overlaps another.
    m_interval->setSingleShot(true);
    connect(m_interval, &QTimer::timeout, this, &ServiceReachability::probe);
    m_timeLimit->setInterval(ProbeTimeLimitMs);
    m_timeLimit->setSingleShot(true);
    connect(m_timeLimit, &QTimer::timeout, this, [this] { probeEnded(false); });
}

void ServiceReachability::serviceDidNotAnswer()
{
    QMetaObject::invokeMethod(
        this, [this] { startWaiting(); }, Qt::QueuedConnection);
}

void ServiceReachability::serviceAnswered()
{
    // The check spares an event for each answered request while nothing is being waited for.
    if (m_waiting.load())
        QMetaObject::invokeMethod(
            this, [this] { stopWaiting(); }, Qt::QueuedConnection);
}

bool ServiceReachability::isNoAnswer(const QString& domain, qint64 code)
{
    // The code means something only within its domain, so the same number from another domain is
    // not taken for a missing answer.
    if (domain != PlatformError::UrlDomain)
        return false;
    switch (code) {
    case PlatformError::UrlTimedOut:
    case PlatformError::UrlCannotFindHost:
    case PlatformError::UrlCannotConnectToHost:
    case PlatformError::UrlNetworkConnectionLost:
    case PlatformError::UrlNotConnectedToInternet:
        return true;
    default:
        return false;
    }
}

void ServiceReachability::stopWaiting()
{
    // Several answers may be queued before the first one runs; only the call that clears the flag
    // does the work.
    if (!m_waiting.exchange(false))
        return;
    // A real answer ended the wait, so unlike a successful probe this neither hurries the delayed
    // requests nor emits serviceAnswersAgain().
    Log::info(QStringLiteral("[reachability] the service answers again"));
    m_interval->stop();
    m_timeLimit->stop();
    if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    emit waitingChanged(false);
}

void ServiceReachability::startWaiting()
{
    // Many requests can fail together; the first starts the wait and the others must not restart
    // the interval or signal again.
    if (m_waiting.exchange(true))
        return;
    Log::info(QStringLiteral("[reachability] the service does not answer; waiting for it"));
    emit waitingChanged(true);
    m_interval->start();
}

void ServiceReachability::probe()
{
    if (!m_waiting.load())
        return;
    const QUrl address(VSKAPIv5::shared().baseURL());
    const int defaultPort = address.scheme() == QLatin1String("http") ? 80 : 443;
    // With no host there is nothing to connect to, but the wait goes on. The address is read anew
    // at each probe, so one set later is picked up.
    if (address.host().isEmpty()) {
        m_interval->start();
        return;
    }
    auto* socket = new QTcpSocket(this);
    m_socket = socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        // A signal from a socket that is no longer the current one must not end a newer probe.
        if (socket == m_socket)
            probeEnded(true);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (socket == m_socket)
            probeEnded(false);
    });
    m_timeLimit->start();
    socket->connectToHost(address.host(), quint16(address.port(defaultPort)));
}

void ServiceReachability::probeEnded(bool connected)
{
    // Stopped first, so that the limit of this probe cannot end the next one.
    m_timeLimit->stop();
    if (m_socket) {
        m_socket->abort();
        // This can run inside one of the socket's own signals, so the socket is deleted later,
        // from the event loop.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (!m_waiting.load())
        return;
    if (!connected) {
        m_interval->start();
        return;
    }
    // The requests that wait out their retry delay go now.
    const int api = VSKAPIv5::shared().manager().retryWaitingNow();
    const int refresh = VSKAPIv5::shared().refreshTokenQueueManager().retryWaitingNow();
    Log::info(
        QStringLiteral("[reachability] the service accepts connections again; %1 waiting requests go now")
            .arg(api + refresh));
    // The flag is cleared before the signals go out, so a receiver that asks isWaiting() already
    // gets false.
    m_waiting.store(false);
    emit waitingChanged(false);
    emit serviceAnswersAgain();
}
