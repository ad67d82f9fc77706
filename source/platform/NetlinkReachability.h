#pragma once

#include "platform/NetworkReachability.h"

class QSocketNotifier;

// Reachability as the kernel sees it, over rtnetlink: online while a default
// route (IPv4 or IPv6) leaves through an interface that is up, has its link and
// is not the loopback; disconnected otherwise. The kernel's link, address and
// route notifications arrive on a socket watched on the thread this lives on
// (no thread of its own); each batch of them reads the links and routes again.
// The medium is not known here: isEthernet() stays false. Stays Unknown when
// the kernel's sockets cannot be opened.
class NetlinkReachability : public NetworkReachability
{
    Q_OBJECT
public:
    explicit NetlinkReachability(QObject* parent = nullptr);
    ~NetlinkReachability() override;

    // The notifications are followed.
    bool isListening() const { return m_notifier != nullptr; }

private:
    void readNotifications();
    // Reads the links and the routes and sets the reachability from them.
    void readState();

    int m_notifications = -1; // subscribed to the link, address and route groups
    int m_requests = -1;      // asks for the links and routes
    unsigned m_sequence = 0;
    QSocketNotifier* m_notifier = nullptr; // child
};
