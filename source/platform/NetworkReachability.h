#pragma once

#include <QObject>

#include <atomic>

// Whether the machine has a network to reach the service over, followed as it
// changes. The shared instance lives on the main thread and asks
// NetworkManager over the system bus when NetworkManager runs there, else the
// kernel itself (links and routes over rtnetlink). reachability() and
// isEthernet() are safe on any thread.
class NetworkReachability : public QObject
{
    Q_OBJECT
public:
    enum class Reachability
    {
        Unknown,
        Disconnected,
        Local,
        Site,
        Online
    };
    Q_ENUM(Reachability)

    ~NetworkReachability() override;

    // The shared instance, made on the first call on the main thread. Called on
    // another thread before it is made: the main thread is asked to make it and
    // this call gives nullptr. nullptr without an application.
    static NetworkReachability* shared();
    // The shared instance if it was made, without making it.
    static NetworkReachability* sharedIfMade();
    // Tests: the instance shared() and sharedIfMade() give from now on (not
    // owned; nullptr gives back the platform's).
    static void setSharedForTesting(NetworkReachability* reachability);

    Reachability reachability() const { return m_reachability.load(); }
    // Whether the network may carry a request: anything but disconnected (an
    // unknown state counts as reachable).
    static bool reaches(Reachability reachability) { return reachability != Reachability::Disconnected; }
    bool isReachable() const { return reaches(reachability()); }
    // The connection the system uses first goes over Ethernet (false when that
    // is not known).
    bool isEthernet() const { return m_ethernet.load(); }

signals:
    // Main thread; only when it changed.
    void reachabilityChanged(NetworkReachability::Reachability reachability);

protected:
    explicit NetworkReachability(QObject* parent = nullptr);
    void setReachability(Reachability reachability);
    void setEthernet(bool ethernet) { m_ethernet.store(ethernet); }

private:
    std::atomic<Reachability> m_reachability{Reachability::Unknown};
    std::atomic_bool m_ethernet{false};
};
