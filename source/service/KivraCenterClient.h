#pragma once

#include "service/VeskSegmentEvent.h"

#include <QVariantMap>

#include <atomic>
#include <functional>
#include <optional>

class VSKError;

// Reports application errors, with their context, as handled errors to the
// usage and crash report service, and sends the machine's profile there. Error
// reports go only while the network is reachable and a valid account is signed
// in; otherwise they are dropped. Safe on any thread; the reachability monitor
// lives on the main thread.
class KivraCenterClient
{
public:
    // Gathers the machine's profile ("Model Id", "Chipset", ...): properties it
    // cannot learn are left out. May block; called off the main thread.
    using ProfileSource = std::function<QVariantMap()>;

    static KivraCenterClient& sharedClient();

    // Starts following reachability (no network information backend counts as
    // reachable); runs once, later calls do nothing.
    void startMonitoring();
    bool isReachable() const { return m_isReachable; }
    void setReachable(bool reachable) { m_isReachable = reachable; }

    // Reports the error, as a handled error with the newest logs, when
    // reachable and signed in.
    void logVSKError(const VSKError& error);
    // Logs the application folder and user agent; with a valid account gathers
    // the profile, sends it as the "SystemProfile" event and answers it.
    std::optional<QVariantMap> logSystemProfile();
    void setProfileSource(ProfileSource source);

    // The properties of an error report, later entries replacing earlier ones:
    // "type", "call_stack", the additional information, "last_event_id",
    // "last_event_properies" (spelt as the service reads it), "message".
    static QVariantMap errorProperties(const VSKError& error,
                                       const std::optional<VeskSegmentEvent>& lastEvent);

private:
    KivraCenterClient() = default;

    std::atomic_bool m_isReachable{true};
    std::atomic_bool m_monitoring{false};
    ProfileSource m_profileSource;
};
