#pragma once

#include "HttpRequest.h"
#include "JobDescription.h"
#include "PlatformError.h"

#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class JobCreator;
class JobManager;

// The single client of the service's REST API. Every request runs as a
// "VeskAPIJob" on one of two job managers (ordinary requests, and token
// refreshes), carries the account token, is logged without secrets, and
// completes exactly once on the thread that delivers its answer. Status codes
// of answers turn into notices, notifications and reports here; the endpoint
// operations decode the bodies.
class VSKAPIv5
{
public:
    // Answer of one request: the body (none when no HTTP answer came) and the
    // error (none when the service answered, whatever the status).
    using Completion = std::function<void(std::optional<QByteArray> body, std::optional<PlatformError> error)>;
    using RefreshCompletion = std::function<void(std::optional<PlatformError> error)>;
    // The same answer with, when the service answered, its HTTP status (0 when
    // none came), for the endpoints that must tell a refused request from a
    // done one.
    using AnswerCompletion =
        std::function<void(std::optional<QByteArray> body, int status, std::optional<PlatformError> error)>;

    // The application's job factory; the shell installs it before the first
    // request. Until then the client's managers know the request job alone.
    using JobCreatorFactory = std::function<std::unique_ptr<JobCreator>()>;
    static void setJobCreatorFactory(JobCreatorFactory factory);

    static VSKAPIv5& shared();
    // Tests: drop the shared client (cancelling its jobs) so the next shared()
    // starts afresh from the current settings.
    static void resetShared();

    VSKAPIv5();
    ~VSKAPIv5();
    VSKAPIv5(const VSKAPIv5&) = delete;
    VSKAPIv5& operator=(const VSKAPIv5&) = delete;

    static inline const QString DefaultServiceAddress = QStringLiteral("https://kivra.example");

    // Paging state shared by the drops endpoints.
    qint64 pageForDrops() const;
    void setPageForDrops(qint64 page);
    qint64 dropsPerPage() const;
    void setDropsPerPage(qint64 count);
    qint64 pageForFaveDrops() const;
    void setPageForFaveDrops(qint64 page);
    bool hasMoreDrops() const;
    void setHasMoreDrops(bool more);
    bool hasMoreFaveDrops() const;
    void setHasMoreFaveDrops(bool more);

    // Set just before a request whose failures the caller handles itself; the
    // next request handed off takes the flag over and clears it.
    bool suppressNextError() const;
    void setSuppressNextError(bool suppress);

    QString baseURL() const;
    void setBaseURL(const QString& address);
    QString token() const;
    void setToken(const QString& token);
    bool isRefreshing() const;

    static QString generateUUID();
    static PlatformError errorForAPIErrorWithApiError(qint64 raw);
    // What log lines show of an address: nothing without one, the last path
    // component for the sensitive endpoints, else the whole address.
    static std::optional<QString> loggableURL(const QUrl& url);
    static bool isSensitiveEndpoint(const QString& lastPathComponent);
    // The request line, or an empty text when the request gets none.
    static QString requestLogLine(const HttpRequest& request, const std::optional<QVariantMap>& parameters);

    HttpRequest defaultRequest(const QUrl& url) const;
    // baseURL followed by a path, with an optional query; invalid when no valid
    // absolute address results.
    QUrl endpointURL(const QString& path) const;
    // Whether the account token may be sent to this address: the configured
    // service host over https, or a loopback address.
    bool isAllowedDestination(const QUrl& url) const;

    // Queues the request as a job; see the class comment.
    void apiCallWith(HttpRequest request, const std::optional<QVariantMap>& parameters, int priority,
                     Completion completion, bool suppressErrors = false);
    void apiCallWithStatus(HttpRequest request, const std::optional<QVariantMap>& parameters, int priority,
                           AnswerCompletion completion, bool suppressErrors = false);
    // What the endpoints use: takes the suppress flag over on the caller's
    // thread, then calls apiCallWith from a background thread.
    void handOff(HttpRequest request, std::optional<QVariantMap> parameters, int priority, Completion completion);
    void handOffWithStatus(HttpRequest request, std::optional<QVariantMap> parameters, int priority,
                           AnswerCompletion completion);

    // The job settings a request is queued with.
    JobDescription describeJob(const HttpRequest& request, int priority, const QString& uuidTag,
                               const QVariantMap& params = {}) const;

    void cancelAllOperations();
    void cancelOperationWithDrop(const QString& uuid);

    static void verifyResponseStatus(const std::optional<HttpResponse>& response);
    void errorHandler(const std::optional<HttpRequest>& request, const PlatformError& error, const QString& location);

    void refreshToken(const QString& token, RefreshCompletion completion);
    // Fetches the first page of drops again for the cache.
    void cachePage1Drops();
    void refreshJustToken(std::function<void(bool)> completion);

    // ---- Account, settings, organisation, notice, achievement and request-link
    // endpoints (VSKAPIv5Account*.cpp) ----
    //
    // Each operation has a newer and an older name; both send the same request.
    // Unless an operation says otherwise, a failure found before anything is
    // sent completes at once on the calling thread, and the answer completes on
    // the thread that delivers it. Every completion runs exactly once. A non-2xx
    // answer fails with an error that carries the status (EndpointAnswer.h); a
    // body that does not decode is reported and fails with decodeError. The
    // records (SessionData.h, Achievements.h, UserNotification.h) have headers
    // of their own.


    using DictionaryCompletion =
        std::function<void(std::optional<QVariantMap> dictionary, std::optional<PlatformError> error)>;
    using ListCompletion = std::function<void(std::optional<QVariantList> list, std::optional<PlatformError> error)>;
    using LinkCompletion = std::function<void(std::optional<QUrl> link, std::optional<PlatformError> error)>;
    using AchievementsCompletion =
        std::function<void(std::optional<class Achievements> achievements, std::optional<PlatformError> error)>;
    using NotificationsCompletion =
        std::function<void(QList<struct UserNotification> notifications, std::optional<PlatformError> error)>;
    using NotificationCompletion =
        std::function<void(std::optional<struct UserNotification> notification, std::optional<PlatformError> error)>;

    // GET "/api/v4/account". A token given becomes the client's token first.
    // Without update the request goes without an organisation (the current one
    // is set empty). On success the session's token, organisation and user id
    // are stored (caches cleared for another user) and the account dictionary
    // (SessionData::accountDictionary) completes.
    void logInWith(const std::optional<QString>& token, bool update, DictionaryCompletion completion);
    void logInWithToken(const std::optional<QString>& token, bool update, DictionaryCompletion completion);

    // GET "/api/v4/settings" with client=mac and the short version: the
    // settings object whole.
    void getPusherSettings(DictionaryCompletion completion);
    void getPusherSettingsWithCompletion(DictionaryCompletion completion);

    // GET "/api/v5/organizations": the objects under "data" → "organizations".
    // Signed out: notAuthenticated, nothing sent.
    void getUserOrganizations(ListCompletion completion);
    void getUserOrganizationsWithCompletion(ListCompletion completion);

    // GET "/api/v4/organizations/<id>": the answer's object.
    void getUserOrganization(const QString& orgId, DictionaryCompletion completion);
    void getUserOrganizationWithOrgId(const QString& orgId, DictionaryCompletion completion);

    // POST "/api/v5/request_contents": the new request link. Signed out:
    // unauthorized, nothing sent. Every later failure is noResponse (status
    // kept when the service answered), noLogsConfigured (an answer holding
    // "errors") or decodeError (no link). The completion may be empty.
    void getRequestVideoURL(const QString& name, const QString& message, const QString& customId, bool collectLogs,
                            const std::optional<QString>& domain, const QString& contentType,
                            LinkCompletion completion);
    void getRequestVideoURLWithName(const QString& name, const QString& message, const QString& customId,
                                    bool collectLogs, const std::optional<QString>& domain,
                                    const QString& contentType, LinkCompletion completion);

    // GET "/api/v4/achievements". Signed out (notAuthenticated) and an unusable
    // address complete on the main thread.
    void getUserAchievements(AchievementsCompletion completion);
    void getUserAchievementsWithCompletion(AchievementsCompletion completion);

    // GET "/api/v4/client_notifications?limit=10" (then "&viewed=yes" when only
    // viewed notices are asked for, then "created_before" when given): at most
    // ten notices; on any failure an empty list with the error. Signed out
    // (notAuthenticated) and an unusable address complete on the main thread.
    void getClientNotifications(bool viewed, const std::optional<QString>& createdBefore,
                                NotificationsCompletion completion);
    void getClientNotificationsWithViewed(bool viewed, const std::optional<QString>& createdBefore,
                                          NotificationsCompletion completion);

    // PATCH "/api/v4/client_notifications/<id>" with {"viewed": viewed}: the
    // notice as the service now has it.
    void markNotificationViewed(const struct UserNotification& notification, bool viewed,
                                NotificationCompletion completion);
    void markNotificationViewedWithNotification(const struct UserNotification& notification, bool viewed,
                                                NotificationCompletion completion);
    // ---- end of account endpoints ----

    // ---- Drop, collection, security and upload-completion endpoints
    // (VSKAPIv5Drops*.cpp) ----
    // ---- end of drop endpoints ----

    // What follows a successful refresh: the settings fetch (its "analytics_api"
    // goes to the analytics client) and the cached first page of drops.
    void setAfterRefreshActions(std::function<void()> actions);

    JobManager& manager() const { return *m_manager; }
    JobManager& refreshTokenQueueManager() const { return *m_refreshManager; }

    // Start delay of every request and first back-off delay (1 s each), scaled
    // for tests so that waits cost no real time.
    std::chrono::milliseconds requestStartDelay() const;
    std::chrono::milliseconds retryInitialDelay() const;
    static void setTimeScaleForTesting(double scale);

private:
    static std::unique_ptr<JobCreator> makeJobCreator();
    void handleAnswer(bool suppressErrors, QByteArray body, const std::optional<HttpResponse>& response,
                      const std::optional<PlatformError>& error, const AnswerCompletion& completion);
    void handleStatus(int status, const QString& loggedAddress, const QByteArray& body,
                      const HttpResponse& response, bool suppressErrors);
    void handleUnprocessable(const QByteArray& body);
    void handleRefreshAnswer(const std::optional<QByteArray>& body, const std::optional<PlatformError>& error,
                             const RefreshCompletion& completion);
    void finishRefresh(const std::optional<PlatformError>& callerError,
                       const std::optional<PlatformError>& waiterError, const RefreshCompletion& completion);
    void runAfterRefreshActions();

    mutable QMutex m_lock;
    qint64 m_pageForDrops = -1;
    qint64 m_dropsPerPage = 10;
    qint64 m_pageForFaveDrops = -1;
    bool m_hasMoreDrops = false;
    bool m_hasMoreFaveDrops = false;
    std::atomic_bool m_suppressNextError{false};
    QString m_baseURL = DefaultServiceAddress;
    QString m_token;

    mutable QMutex m_refreshLock;
    bool m_isRefreshing = false;
    std::vector<RefreshCompletion> m_refreshQueue;
    std::function<void()> m_afterRefresh;

    std::unique_ptr<JobManager> m_manager;
    std::unique_ptr<JobManager> m_refreshManager;
};
