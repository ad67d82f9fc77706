#pragma once

#include "platform/NetworkReachability.h"

#include <QDBusConnection>
#include <QVariantMap>

class QDBusPendingCallWatcher;

// Reachability as NetworkManager sees it, over D-Bus: its State and
// Connectivity properties, followed through its StateChanged and
// PropertiesChanged signals; Ethernet when its primary connection is a wired
// one. Unknown until NetworkManager has answered, and again while it is gone
// from the bus.
class NetworkManagerReachability : public NetworkReachability
{
    Q_OBJECT
public:
    static const QString Service;

    // NetworkManager owns its name on the bus; asked within the time limit.
    static bool isRunning(const QDBusConnection& bus, int timeLimitMs);

    explicit NetworkManagerReachability(const QDBusConnection& bus, QObject* parent = nullptr);
    ~NetworkManagerReachability() override;

private Q_SLOTS:
    void stateChanged(uint state);
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
    // NetworkManager before 1.2 announced its changes with a signal of its own.
    void ownPropertiesChanged(const QVariantMap& changed);

private:
    void readProperties();
    void propertiesRead(QDBusPendingCallWatcher* call);
    void take(const QVariantMap& properties);
    void update();

    QDBusConnection m_bus;
    uint m_state = 0;        // NMState; 0 is unknown
    uint m_connectivity = 0; // NMConnectivityState; 0 is unknown
    bool m_known = false;
};
