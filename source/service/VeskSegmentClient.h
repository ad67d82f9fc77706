#pragma once

#include "foundation/AnalyticsReporter.h"
#include "foundation/PlatformError.h"
#include "platform/NotificationCenter.h"
#include "service/HttpRequest.h"
#include "service/URLSession.h"
#include "service/VeskSegmentEvent.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class VSKAccount;

// The analytics client. It sends the signed-in user's events ("track"), links
// the anonymous machine id to the user ("alias") and identifies the user
// ("identify"): JSON bodies sent with PUT below its base address, with HTTP Basic
// (the write key, an empty password). Each tracked event also goes, trimmed, to
// the usage and crash report service; error reports go only there, with the
// newest logs attached.
//
// Events that cannot be sent (host unreachable, request failed) are kept in the
// "segmentFailed" file (VeskSegmentEventStore) and sent again, oldest first,
// when the network comes back ("VeskNetworkReachableNotification") and at
// launch. A stored event leaves the file only once the service took it.
//
// Requests of one client go out one at a time in the order they were asked for,
// each with a time limit, on the network thread; no call blocks its caller. Every
// operation is safe on any thread.
class VeskSegmentClient : public std::enable_shared_from_this<VeskSegmentClient>
{
public:
    using Source = VeskSegmentEvent::Source;

    // A client for that base address (made to end in "/").
    static std::shared_ptr<VeskSegmentClient> create(const QUrl& baseAddress);
    ~VeskSegmentClient();
    VeskSegmentClient(const VeskSegmentClient&) = delete;
    VeskSegmentClient& operator=(const VeskSegmentClient&) = delete;

    // The process's root client, made on first use with the stored
    // "alternateAnalyticsApi" when set, else the configured analytics address.
    static std::shared_ptr<VeskSegmentClient> rootClient();
    // The root client's alternate client when it has one, else the root client.
    static std::shared_ptr<VeskSegmentClient> sharedClient();
    // A stable id of this machine for this application, worked out once: an
    // HMAC-SHA256 of the bundle identifier keyed by /etc/machine-id, written as
    // an upper-case UUID (the machine id itself never leaves). Empty when the
    // machine has none.
    static QString anonymousUserId();

    // Registers the analytics settings and makes this client the process's
    // AnalyticsReporter. The shell calls it at launch.
    static void installAsReporter();
    // What error reports attach as "output.log" (the newest log files). The shell
    // installs it; without one, reports go without attachment.
    static void setAttachmentLogProvider(std::function<QString()> provider);

    QUrl baseURL() const { return m_baseURL; }
    QString writeToken() const;

    // Switches sending to another base address (see the .cpp). Works on the root
    // client whichever client it is sent to.
    void initAlternateAnalyticsClient(const QString& address);

    void trackEventForCurrentUser(const QString& name);
    void trackEventForCurrentUser(const QString& name, const QVariantMap& properties);
    void trackEventForCurrentUser(const QString& name, const Source& source);
    void trackEventForCurrentUser(const QString& name, const QVariantMap& properties, const Source& source);
    // Drops the event unless a valid account is signed in; else remembers it as
    // the shared client's lastEvent and sends it.
    void sendEvent(const VeskSegmentEvent& event);
    void sendEventWithoutRememberingLastEvent(VeskSegmentEvent event);
    // Once per launch: sends the stored events, then "desktop_installed_app" (the
    // first launch only) and "App Launched".
    void sendAppLaunchedEvent();
    // "alias": the anonymous user id becomes this user id.
    void identifyAnonymousUser(const QString& userId);
    // "identify": e-mail, permissions and settings of the account's user.
    void sendIdentifyTrack(const VSKAccount& account);

    void trackError(const AnalyticsReporter::ErrorReport& error);
    void trackError(const AnalyticsReporter::ErrorReport& error, const QVariantMap& properties);
    void trackError(const AnalyticsReporter::ErrorReport& error, const QVariantMap& properties,
                    bool shouldAttachLogs);
    // Reports the error to the report service on a background thread, unless
    // its code is 1.
    void trackWithAccountPropertiesError(const AnalyticsReporter::ErrorReport& error,
                                         const QVariantMap& properties, bool shouldAttachLogs);

    QList<VeskSegmentEvent> unsentEvents() const;
    void saveUnsentEvent(const VeskSegmentEvent& event);
    void saveArrayOfUnsentEvents(const QList<VeskSegmentEvent>& events);
    // Removes every stored event equal to this one.
    void removeUnsetEvent(const VeskSegmentEvent& event);
    // Sends the stored events again, oldest first, when reachable and signed in;
    // a second call while they are under way does nothing.
    void resendUnsentEvents();

    std::optional<VeskSegmentEvent> lastEvent() const;
    void setLastEvent(const std::optional<VeskSegmentEvent>& event);
    bool isReachable() const { return m_isReachable; }
    void setIsReachable(bool reachable) { m_isReachable = reachable; }
    std::shared_ptr<VeskSegmentClient> alternateClient() const;
    void setAlternateClient(std::shared_ptr<VeskSegmentClient> client);
    bool ignoreErrors() const { return m_ignoreErrors; }
    void setIgnoreErrors(bool ignore) { m_ignoreErrors = ignore; }

    // No request queued or running.
    bool isIdle() const;
    // Cancels the running request and stores the queued events; the client
    // sends nothing afterwards.
    void shutDown();

    // Tests: forgets the root client (shut down) so the next use makes it
    // again from the settings.
    static void resetForTesting();

private:
    enum class Kind
    {
        Track,
        Identify,
        Alias
    };
    struct Outgoing
    {
        Kind kind;
        HttpRequest request;
        std::optional<VeskSegmentEvent> event; // for Track
        bool fromStore = false;                // a stored event sent again
    };

    explicit VeskSegmentClient(const QUrl& baseAddress);
    void observeNetwork();
    HttpRequest makeRequest(const QString& path, const QVariantMap& body) const;
    QString connectionText() const;
    // The "track" request of an event (and its copy to the report service).
    Outgoing makeTrack(VeskSegmentEvent event, bool fromStore) const;
    void enqueue(Outgoing outgoing);
    void sendNext();
    void finished(const Outgoing& outgoing, const QByteArray& body,
                  const std::optional<HttpResponse>& response, const std::optional<PlatformError>& error);
    void trackFinished(const Outgoing& outgoing, bool hasBody, const std::optional<PlatformError>& failure);
    // Under m_lock: that many stored events are done with for this walk.
    void resendItemsDone(int count);

    const QUrl m_baseURL;
    std::atomic_bool m_isReachable{true};
    std::atomic_bool m_ignoreErrors{false};
    QList<NotificationCenter::Token> m_observers;

    mutable QMutex m_lock;
    std::optional<VeskSegmentEvent> m_lastEvent;
    std::shared_ptr<VeskSegmentClient> m_alternateClient;
    std::deque<Outgoing> m_queue;
    std::optional<URLSession::TaskId> m_running;
    int m_resendsPending = 0;
    bool m_shutDown = false;
};
