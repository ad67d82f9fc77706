#pragma once

#include "foundation/PlatformError.h"
#include "platform/JobDescription.h"
#include "service/HttpRequest.h"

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
// operations decode the bodies, most of them through EndpointCall.
class VSKAPIv5
{
public:
    // Answer of one request: the body (none when no HTTP answer came) and the
    // error (none when the service answered, whatever the status).
    using Completion =
        std::function<void(std::optional<QByteArray> body, std::optional<PlatformError> error)>;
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
    void handOff(HttpRequest request, std::optional<QVariantMap> parameters, int priority,
                 Completion completion);
    void handOffWithStatus(HttpRequest request, std::optional<QVariantMap> parameters, int priority,
                           AnswerCompletion completion);

    // The job settings a request is queued with.
    JobDescription describeJob(const HttpRequest& request, int priority, const QString& uuidTag,
                               const QVariantMap& params = {}) const;

    void cancelAllOperations();
    void cancelOperationWithDrop(const QString& uuid);

    static void verifyResponseStatus(const std::optional<HttpResponse>& response);
    void errorHandler(const std::optional<HttpRequest>& request, const PlatformError& error,
                      const QString& location);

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
    using ListCompletion =
        std::function<void(std::optional<QVariantList> list, std::optional<PlatformError> error)>;
    using LinkCompletion = std::function<void(std::optional<QUrl> link, std::optional<PlatformError> error)>;
    using AchievementsCompletion = std::function<void(std::optional<class Achievements> achievements,
                                                      std::optional<PlatformError> error)>;
    using NotificationsCompletion =
        std::function<void(QList<struct UserNotification> notifications, std::optional<PlatformError> error)>;
    using NotificationCompletion = std::function<void(std::optional<struct UserNotification> notification,
                                                      std::optional<PlatformError> error)>;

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
    void getRequestVideoURL(const QString& name, const QString& message, const QString& customId,
                            bool collectLogs, const std::optional<QString>& domain,
                            const QString& contentType, LinkCompletion completion);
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
    //
    // Each operation has a newer and an older name; both send the same request
    // at priority high through handOffWithStatus. Ids and slugs go into the
    // address as one percent-encoded path segment; an empty, "." or ".." one
    // fails with invalidURL and sends nothing. A failure found before anything
    // is sent completes at once on the calling thread; an answer completes on
    // the thread that delivers it. Every completion runs exactly once. A non-2xx
    // answer fails with an error that carries the status and body
    // (EndpointAnswer.h); an answer without a body fails with noResponse; a body
    // that does not decode is reported and fails with decodeError. Drops are
    // handed over as VSKDrop records (VSKDropMapping); a drop that gives none is
    // left out of a list.

    using DropRecord = std::shared_ptr<class VSKDrop>;
    using DropsCompletion =
        std::function<void(std::optional<QList<DropRecord>> drops, std::optional<PlatformError> error)>;
    // A drop, or none (with or without an error).
    using DropCompletion = std::function<void(DropRecord drop, std::optional<PlatformError> error)>;
    using SuccessCompletion = std::function<void(bool success, std::optional<PlatformError> error)>;
    using CollectionDropsCompletion = std::function<void(
        DropRecord collection, std::optional<QList<DropRecord>> drops, std::optional<PlatformError> error)>;
    // The cached page: never none, never an error.
    using StaticDropsCompletion =
        std::function<void(QList<DropRecord> drops, std::optional<PlatformError> error)>;
    using ErrorCompletion = std::function<void(std::optional<PlatformError> error)>;

    // Posted on the main thread after a security update, with the drop or
    // collection as the service now has it (DropRecord, or nothing) as object.
    static inline const QString PusherDropUpdatedNotification =
        QStringLiteral("VeskPusherDropUpdatedNotification");
    static inline const QString PusherCollectionUpdatedNotification =
        QStringLiteral("VeskPusherCollectionUpdatedNotification");

    // GET "/api/v4/items" with page and per_page (favourites: type=favorite
    // first), then width and height of the thumbnails (ThumbnailRequestSize).
    // A first page sets the list's page to 0; a next page moves it on by one
    // before sending, and fails with noDrops, sending nothing, once the list has
    // ended (page -1). An answer shorter than dropsPerPage ends the list;
    // otherwise its more-pages flag is set. A first page of drops (not
    // favourites) is also stored as the signed-in user's cached page.
    void userDrops(bool favorites, bool nextPage, DropsCompletion completion);
    void userDropsWithFavorites(bool favorites, bool nextPage, DropsCompletion completion);

    // POST "/api/v4/items" {"name", "file_size", "action_type" (ActionTypeCode),
    // "uuid", "content_type"}, plus "segment" when the file needs two parts or
    // more (requestSegmentsCountFor). Completes with the answer's object, which
    // carries the storage details ("callback_url", "s3" or "ts_s3", "message").
    // A refusal (such as 422 "item already uploaded") is an error whose body
    // (VSKError::FailingResponseDataKey) holds the service's answer.
    void createDrop(const QString& name, qint64 actionType, const QString& mimeType, qint64 fileSize,
                    const QString& uuidv7, DictionaryCompletion completion);
    void createDropWithName(const QString& name, qint64 actionType, const QString& mimeType, qint64 fileSize,
                            const QString& uuidv7, DictionaryCompletion completion);

    // GET "/api/v4/items/<id>". No id: invalidURL, nothing sent.
    void getDropWith(const std::optional<QString>& id, DropCompletion completion);
    void getDropWithId(const std::optional<QString>& id, DropCompletion completion);

    // PUT "/api/v4/items/<slug>" (a collection: "/api/v4/collections/<slug>").
    // A name renames it; an empty name announces a new file: {"overwrite": 1}
    // with the MIME type of the local file's extension, else of the name's.
    // Either way "segment" is added when the local file needs two parts or more.
    // Completes with the answer's object.
    // A refusal told by the sender (HttpRequest::refusalToldBySender) shows
    // none of the client's notices.
    void updateDrop(const DropRecord& drop, const QString& name, DictionaryCompletion completion,
                    bool refusalToldBySender = false);
    void updateDropWithDrop(const DropRecord& drop, const QString& name, DictionaryCompletion completion,
                            bool refusalToldBySender = false);

    // DELETE "/api/v4/items/<id>" {"permanent": permanent}: true removes the
    // drop for good, false moves it to the trash. Failures are reported as
    // application errors; the body of a success is not read.
    void deleteDrop(const QString& id, bool permanent, SuccessCompletion completion);
    void deleteDropWithId(const QString& id, bool permanent, SuccessCompletion completion);

    // POST "/api/v4/items/<slug>/favorite": the service toggles the mark.
    void favoriteDrop(const QString& slug, SuccessCompletion completion);
    void favoriteDropWithSlug(const QString& slug, SuccessCompletion completion);

    // Refreshes the signed-in user's cached first page in the background (see
    // cachePage1Drops above: six drops, priority very low, nothing completes).
    // The cached page itself (FirstPageDropsCache): a write stores a page of
    // drops (a JSON array) for the user; a read completes before it returns
    // with that user's drops, an empty list when there are none or the file is
    // unusable.
    void writeStaticDrops(const QString& userId, const QByteArray& json);
    void writeStaticDropsForUser(const QString& userId, const QByteArray& json);
    void readStaticDrops(const QString& userId, StaticDropsCompletion completion);
    void readStaticDropsForUser(const QString& userId, StaticDropsCompletion completion);

    // PUT to the completion address the create answer gave ("callback_url",
    // used whole) with {"key", "checksum" (null when none)} and, when both a
    // multipart id and parts are given, "multipart": {"id", "parts"}. Completes
    // with the finished drop.
    void completeUpload(const QString& url, const QString& key, const std::optional<QString>& checksum,
                        const std::optional<QString>& multipartId, const std::optional<QStringList>& parts,
                        DropCompletion completion);
    void completeUploadWithUrl(const QString& url, const QString& key, const std::optional<QString>& checksum,
                               DropCompletion completion);
    void completeUploadWithUrl(const QString& url, const QString& key, const std::optional<QString>& checksum,
                               const std::optional<QString>& multipartId,
                               const std::optional<QStringList>& parts, DropCompletion completion);
    // How long one completion request may take (the service assembles the
    // file meanwhile): a minute, as every request; tests shorten it, 0 puts
    // the minute back.
    static int completionTimeoutMs();
    static void setCompletionTimeoutForTesting(int milliseconds);

    // Part sizing (MultipartPartSizing): part size, number of parts, and the
    // number of part addresses a new drop asks for.
    static qint64 segmentsSizeFor(qint64 fileSize);
    static qint64 minSegmentsCountFor(qint64 fileSize);
    static qint64 requestSegmentsCountFor(qint64 fileSize);

    // POST "/api/v4/collections" {"name"}: the new collection as a record
    // (isCollection, slug = its id). An answer holding "errors", or a "message"
    // without "success" in it, fails with that text as the description.
    void createCollection(const QString& name, DropCompletion completion);
    void createCollectionWithName(const QString& name, DropCompletion completion);

    // GET "/api/v4/collections": every collection as a record with its first
    // dropsPerPage drops, its count, share link and security.
    void getCollections(DropsCompletion completion);
    void getCollectionsWithCompletion(DropsCompletion completion);

    // DELETE "/api/v4/collections/<id>". Failures are reported as application
    // errors; the body of a success is not read.
    void deleteCollection(const QString& id, SuccessCompletion completion);
    void deleteCollectionWithId(const QString& id, SuccessCompletion completion);

    // GET "/api/v4/collections/<slug>" with page and per_page (dropsPerPage).
    // Fills the given record in place (e-mail, share link, count, security) and
    // completes with it and that page of drops. No slug: invalidURL, nothing sent.
    void getDropsFromCollection(const DropRecord& collection, qint64 page,
                                CollectionDropsCompletion completion);
    void getDropsFromCollectionWithCollection(const DropRecord& collection, qint64 page,
                                              CollectionDropsCompletion completion);

    // POST (add) or DELETE (take out) "/api/v4/collection_items" with
    // {"collection_id", "item_id"}: the answer's object.
    void linkDropWithCollection(bool remove, const QString& slug, const DropRecord& collection,
                                DictionaryCompletion completion);
    void linkDropWithCollectionWithDelete(bool remove, const QString& slug, const DropRecord& collection,
                                          DictionaryCompletion completion);

    // GET "/api/v4/items/<slug>/forms?t=security": the security form, with
    // "current_option", "expiration" {"expires_at", "expires_after_views"} and
    // "users" taken from what the drop's own security says, when it has any.
    void getDropSecuritySettings(const DropRecord& drop, DictionaryCompletion completion);
    void getDropSecuritySettingsWithDrop(const DropRecord& drop, DictionaryCompletion completion);

    // PUT "/api/v4/items/<slug>" (a collection: "/api/v4/collections/<slug>")
    // with the values, "sharing" = the option and the expiry keys ("expires",
    // "expires_at", "expires_after_views"). On success posts the matching
    // Pusher…UpdatedNotification and completes with no error.
    void updateSecuritySettings(const QString& currentOption, const std::optional<QVariantMap>& values,
                                const std::optional<struct SecurityExpiration>& expiration,
                                const DropRecord& drop, ErrorCompletion completion);
    void updateSecuritySettingsWithCurrentOption(const QString& currentOption,
                                                 const std::optional<QVariantMap>& values,
                                                 const std::optional<struct SecurityExpiration>& expiration,
                                                 const DropRecord& drop, ErrorCompletion completion);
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
    // Runs work on the background pool; the client waits for such work before
    // it goes away.
    void inBackground(std::function<void()> work);
    // Which of its notices the client shows for an answer: all, none (errors
    // suppressed), or all but those of a refusal its sender tells itself.
    enum class Notices
    {
        All,
        AllButRefusals,
        None
    };
    void handleAnswer(Notices notices, QByteArray body, const std::optional<HttpResponse>& response,
                      const std::optional<PlatformError>& error, const AnswerCompletion& completion);
    void handleStatus(int status, const QString& loggedAddress, const QByteArray& body,
                      const HttpResponse& response, Notices notices);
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

    std::atomic_int m_backgroundWork{0};
    std::unique_ptr<JobManager> m_manager;
    std::unique_ptr<JobManager> m_refreshManager;
};
