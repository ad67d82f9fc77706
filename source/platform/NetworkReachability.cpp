/*
 * Makes and hands out the reachability object that the process shares, and publishes its changes.
 * The main thread picks between the two sources and stores the result in an atomic pointer that
 * any thread may read; a test instance in a second pointer takes precedence over it. New values
 * pass through setReachability(), which drops repeats before it logs and emits.
 */
#include "platform/NetworkReachability.h"

#include "platform/Log.h"
#include "platform/NetlinkReachability.h"
#include "platform/NetworkManagerReachability.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaEnum>
#include <QThread>

namespace {
std::atomic<NetworkReachability*> g_made{nullptr};
std::atomic<NetworkReachability*> g_forTesting{nullptr};
std::atomic_bool g_makingAsked{false};

// How long the system bus may take to say whether NetworkManager runs.
constexpr int NetworkManagerQueryTimeLimitMs = 500;

NetworkReachability* makeForThisSystem(QObject* parent)
{
    const QDBusConnection systemBus = QDBusConnection::systemBus();
    if (NetworkManagerReachability::isRunning(systemBus, NetworkManagerQueryTimeLimitMs)) {
        Log::info(QStringLiteral("[network] following NetworkManager"));
        return new NetworkManagerReachability(systemBus, parent);
    }
    Log::info(QStringLiteral("[network] following the kernel's links and routes"));
    return new NetlinkReachability(parent);
}
} // namespace

NetworkReachability::NetworkReachability(QObject* parent) : QObject(parent) {}

NetworkReachability::~NetworkReachability()
{
    NetworkReachability* self = this;
    // Clears the pointer only if it still names this object, so destroying another instance leaves
    // the shared one in place.
    g_made.compare_exchange_strong(self, nullptr);
}

NetworkReachability* NetworkReachability::shared()
{
    if (NetworkReachability* made = sharedIfMade())
        return made;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (QThread::currentThread() != app->thread()) {
        // The first thread to flip the flag queues the call; later ones get nullptr until the
        // instance exists.
        if (!g_makingAsked.exchange(true))
            QMetaObject::invokeMethod(
                app, [] { shared(); }, Qt::QueuedConnection);
        return nullptr;
    }
    // Only the main thread makes it, so it is made once.
    NetworkReachability* made = makeForThisSystem(app);
    // The application owns the object as its parent.
    g_made.store(made);
    return made;
}

NetworkReachability* NetworkReachability::sharedIfMade()
{
    if (NetworkReachability* forTesting = g_forTesting.load())
        return forTesting;
    return g_made.load();
}

void NetworkReachability::setSharedForTesting(NetworkReachability* reachability)
{
    g_forTesting.store(reachability);
}

void NetworkReachability::setReachability(Reachability reachability)
{
    // Storing and comparing in one exchange means a repeated value neither logs nor signals.
    if (m_reachability.exchange(reachability) == reachability)
        return;
    Log::info(
        QStringLiteral("[network] reachability %1")
            .arg(QString::fromLatin1(QMetaEnum::fromType<Reachability>().valueToKey(int(reachability)))));
    emit reachabilityChanged(reachability);
}
