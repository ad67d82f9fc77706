/*
 * Follows NetworkManager over D-Bus and maps its state and connectivity to a reachability. Values
 * arrive by three routes: the answer to an asynchronous GetAll, the StateChanged signal and two
 * kinds of PropertiesChanged signal. They are stored in the same members, and update() then
 * computes the result from those, so the order of arrival does not matter to the mapping. When the
 * service leaves the bus the state is forgotten; when it gets an owner again, the properties are
 * read anew.
 */
#include "platform/NetworkManagerReachability.h"

#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

const QString NetworkManagerReachability::Service = QStringLiteral("org.freedesktop.NetworkManager");

namespace {
const QString ObjectPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString Interface = QStringLiteral("org.freedesktop.NetworkManager");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString StateProperty = QStringLiteral("State");
const QString ConnectivityProperty = QStringLiteral("Connectivity");
const QString PrimaryTypeProperty = QStringLiteral("PrimaryConnectionType");
// How long NetworkManager may take to give its properties.
constexpr int ReadTimeLimitMs = 5000;

// NMState and NMConnectivityState.
enum : uint
{
    StateUnknown = 0,
    StateAsleep = 10,
    StateDisconnected = 20,
    StateDisconnecting = 30,
    StateConnecting = 40,
    StateConnectedLocal = 50,
    StateConnectedSite = 60,
    StateConnectedGlobal = 70,
    ConnectivityPortal = 2,
    ConnectivityLimited = 3,
};

// Connectivity counts only in the globally connected state: 70 with connectivity 3 gives Site, 70
// with 4 gives Online, while 60 gives Site whatever the connectivity. States in transition or not
// listed here give Unknown.
NetworkReachability::Reachability reachabilityOf(uint state, uint connectivity)
{
    using Reachability = NetworkReachability::Reachability;
    switch (state) {
    case StateAsleep:
    case StateDisconnected:
    case StateDisconnecting:
        return Reachability::Disconnected;
    case StateConnectedLocal:
        return Reachability::Local;
    case StateConnectedSite:
        return Reachability::Site;
    case StateConnectedGlobal:
        // Behind a captive portal or with limited connectivity only the site is reached.
        return connectivity == ConnectivityPortal || connectivity == ConnectivityLimited
                   ? Reachability::Site
                   : Reachability::Online;
    case StateUnknown:
    case StateConnecting:
    default:
        return Reachability::Unknown;
    }
}
} // namespace

// Asks the bus daemon, not NetworkManager, whether the name has an owner, so the question does not
// start the service. Blocks the calling thread for up to timeLimitMs; an error, a timeout or an
// empty answer counts as not running.
bool NetworkManagerReachability::isRunning(const QDBusConnection& bus, int timeLimitMs)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << Service;
    const QDBusMessage answer = bus.call(ask, QDBus::Block, timeLimitMs);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().constFirst().toBool();
}

NetworkManagerReachability::NetworkManagerReachability(const QDBusConnection& bus, QObject* parent)
    : NetworkReachability(parent), m_bus(bus)
{
    // The signals are connected before the first read at the end of the constructor, so a change
    // made while that read is under way is still delivered.
    m_bus.connect(Service, ObjectPath, Interface, QStringLiteral("StateChanged"), this,
                  SLOT(stateChanged(uint)));
    // The standard properties signal names the interface that changed.
    m_bus.connect(Service, ObjectPath, PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // NetworkManager's own signal of the same name carries just the map, hence a slot with another
    // signature.
    m_bus.connect(Service, ObjectPath, Interface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(ownPropertiesChanged(QVariantMap)));
    auto* watcher = new QDBusServiceWatcher(Service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // A new owner means the service started or was replaced, and what was stored may
                // no longer hold. An empty owner means it has gone.
                if (!newOwner.isEmpty()) {
                    readProperties();
                    return;
                }
                Log::info(QStringLiteral("[network] NetworkManager left the bus"));
                // With this flag down, update() reports Unknown whatever the other members hold,
                // until a state arrives again.
                m_known = false;
                m_state = StateUnknown;
                setEthernet(false);
                update();
            });
    readProperties();
}

NetworkManagerReachability::~NetworkManagerReachability() = default;

void NetworkManagerReachability::readProperties()
{
    QDBusMessage ask =
        QDBusMessage::createMethodCall(Service, ObjectPath, PropertiesInterface, QStringLiteral("GetAll"));
    ask << Interface;
    // The call does not block; propertiesRead() gets the answer, or an error after the time limit.
    // As a child of this object the watcher dies with it, so no answer reaches a destroyed object.
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, ReadTimeLimitMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &NetworkManagerReachability::propertiesRead);
}

void NetworkManagerReachability::propertiesRead(QDBusPendingCallWatcher* call)
{
    // Released later, because the watcher is still emitting the signal that led here.
    call->deleteLater();
    const QDBusPendingReply<QVariantMap> reply = *call;
    // A failed read changes nothing: values already received through signals stay in force.
    if (reply.isError()) {
        Log::warning(
            QStringLiteral("[network] NetworkManager gave no properties: %1").arg(reply.error().message()));
        return;
    }
    take(reply.value());
}

void NetworkManagerReachability::stateChanged(uint state)
{
    // The signal alone is enough to make the state known, even if the first read has not been
    // answered yet or has failed.
    m_known = true;
    m_state = state;
    update();
}

void NetworkManagerReachability::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                                   const QStringList&)
{
    // The signal covers whichever interface of the object changed; another interface could have a
    // property with the same name.
    if (interface == Interface)
        take(changed);
}

void NetworkManagerReachability::ownPropertiesChanged(const QVariantMap& changed)
{
    take(changed);
}

// Takes a full set of properties or only the changed ones. A key that is absent leaves its stored
// value alone: a map with just Connectivity 2, arriving while the state is 70, turns Online into
// Site.
void NetworkManagerReachability::take(const QVariantMap& properties)
{
    if (const auto state = properties.constFind(StateProperty); state != properties.cend()) {
        m_known = true;
        m_state = state->toUInt();
    }
    if (const auto connectivity = properties.constFind(ConnectivityProperty);
        connectivity != properties.cend())
        m_connectivity = connectivity->toUInt();
    if (const auto type = properties.constFind(PrimaryTypeProperty); type != properties.cend())
        setEthernet(type->toString() == QLatin1String("802-3-ethernet"));
    update();
}

void NetworkManagerReachability::update()
{
    // Connectivity may arrive before any state does. Until a state is known the result is Unknown,
    // not a guess from the initial values.
    setReachability(m_known ? reachabilityOf(m_state, m_connectivity) : Reachability::Unknown);
}
