/*
 * Turns a request into a job, queues it on one of two job managers and turns its answer into log
 * lines, user notices, analytics reports and one completion call. The normal path is a hand-off on
 * the caller's thread, which takes the suppress flag, then apiCallWithStatus on a background
 * thread, then handleAnswer and handleStatus once the job ends. Paging state, base address and
 * token are guarded by one mutex, the refresh state by a second. A process-wide client is created
 * on demand and can be dropped and created again. The job creator factory has to be set before a
 * client is constructed, because the managers get their creators in the constructor.
 */
#include "service/VSKAPIv5.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/SessionServices.h"
#include "foundation/URLs.h"
#include "foundation/VeskPreferences.h"
#include "foundation/WindowServices.h"
#include "platform/Dispatch.h"
#include "platform/JobCreator.h"
#include "platform/JobManager.h"
#include "platform/JobParameter.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "service/APIError.h"
#include "service/SecretRedactor.h"
#include "service/UUIDv7.h"
#include "service/VSKAPIJob.h"
#include "service/VSKError.h"
#include "service/VeskAccountController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrlQuery>

#include <mutex>

namespace {
// Multiplies both the start delay and the first retry delay. Atomic because background threads
// read it while they build jobs.
std::atomic<double> g_timeScale{1.0};

QMutex& factoryLock()
{
    // Function-local statics like this one are built on first use, so they work even when called
    // during the static initialisation of another source file.
    static QMutex lock;
    return lock;
}
VSKAPIv5::JobCreatorFactory& creatorFactory()
{
    static VSKAPIv5::JobCreatorFactory factory;
    return factory;
}

std::unique_ptr<VSKAPIv5>& sharedInstance()
{
    static std::unique_ptr<VSKAPIv5> instance;
    return instance;
}

QMutex& sharedLock()
{
    static QMutex lock;
    return lock;
}

// The creator the client's managers use until the shell installs the full one;
// it knows the request job.
class RequestJobCreator final : public JobCreator
{
public:
    std::unique_ptr<Job> create(const QString& type, const QVariantMap& params) override
    {
        if (type == VSKAPIJob::TypeName)
            return std::make_unique<VSKAPIJob>(params);
        // Types other than the request job yield no job until a fuller factory is installed.
        return nullptr;
    }
};

// Looks for the text anywhere in the encoded address, query included. This one test decides the
// manager, the priority, the retry limit and whether ordinary requests are suspended, so a change
// here moves all four.
bool isRefreshAddress(const QUrl& url)
{
    return url.isValid() && url.toString(QUrl::FullyEncoded).contains(QLatin1String("refresh_token"));
}

// The query does not count: "/api/v4/items?page=2" gives "items". A path without a slash comes
// back whole, and one that ends in a slash gives an empty text.
QString lastPathComponent(const QUrl& url)
{
    const QString path = url.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString describe(const QVariantMap& parameters)
{
    // Redaction comes before the JSON is written, so the values it removes never reach the log
    // text.
    return QString::fromUtf8(
        QJsonDocument::fromVariant(SecretRedactor::redacted(parameters)).toJson(QJsonDocument::Compact));
}
} // namespace

VSKAPIv5& VSKAPIv5::shared()
{
    // Held while the client is constructed, so two threads cannot both create one. The mutex is
    // not recursive: neither the constructor nor an installed factory may call shared().
    QMutexLocker locker(&sharedLock());
    auto& instance = sharedInstance();
    if (!instance) {
        instance = std::make_unique<VSKAPIv5>();
        // Its job threads end before the application object goes away.
        static std::once_flag cleanup;
        // The client can be created again after resetShared(), but the exit routine must be
        // registered only once.
        std::call_once(cleanup, [] { qAddPostRoutine([] { VSKAPIv5::resetShared(); }); });
    }
    return *instance;
}

void VSKAPIv5::resetShared()
{
    // The client is moved out under the lock and destroyed after it is released. Waiting with the
    // lock held would block a job whose answer calls shared(), as verifyResponseStatus does, and
    // that job is one being waited for.
    std::unique_ptr<VSKAPIv5> old;
    {
        QMutexLocker locker(&sharedLock());
        old = std::move(sharedInstance());
    }
    if (old) {
        // Both managers are cancelled before either wait starts, so they wind down side by side
        // instead of one after the other.
        old->manager().cancelAll();
        old->refreshTokenQueueManager().cancelAll();
        old->manager().waitForAll(std::chrono::seconds(10));
        old->refreshTokenQueueManager().waitForAll(std::chrono::seconds(10));
    }
}

VSKAPIv5::VSKAPIv5()
    : m_manager(std::make_unique<JobManager>(makeJobCreator(), QStringLiteral("api"))),
      m_refreshManager(std::make_unique<JobManager>(makeJobCreator(), QStringLiteral("api-refresh")))
{
    const QVariant stored = UserDefaults::standard().objectForKey(QStringLiteral("baseurl"));
    // A missing, empty or non-text setting leaves the default service address from the member
    // initialiser in place.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        m_baseURL = stored.toString();
    // The default follow-up to a refresh; setAfterRefreshActions replaces it.
    m_afterRefresh = [this] { runAfterRefreshActions(); };
}

VSKAPIv5::~VSKAPIv5()
{
    // Hand-offs still queued refer to this client.
    QDeadlineTimer deadline(10000);
    // Polls every 2 ms for at most ten seconds. The wait comes before cancelAll because queued
    // work may still schedule jobs, which the cancel below then catches.
    while (m_backgroundWork.load() > 0 && !deadline.hasExpired())
        QThread::msleep(2);
    m_manager->cancelAll();
    m_refreshManager->cancelAll();
}

void VSKAPIv5::inBackground(std::function<void()> work)
{
    // Counted before the dispatch. Counting inside the lambda would let the destructor see zero
    // while the work is still queued.
    ++m_backgroundWork;
    Dispatch::background([this, work = std::move(work)] {
        work();
        // This must stay the last use of the client in the lambda, since the destructor may go on
        // as soon as the count reaches zero.
        --m_backgroundWork;
    });
}

void VSKAPIv5::setJobCreatorFactory(JobCreatorFactory factory)
{
    QMutexLocker locker(&factoryLock());
    creatorFactory() = std::move(factory);
}

std::unique_ptr<JobCreator> VSKAPIv5::makeJobCreator()
{
    // The factory runs with this lock held, so it must not call setJobCreatorFactory.
    QMutexLocker locker(&factoryLock());
    if (creatorFactory())
        return creatorFactory()();
    return std::make_unique<RequestJobCreator>();
}

// Writes a getter and setter pair that each take m_lock for one access. A read followed by a write
// is therefore two steps, and another thread can come in between. The mutex is not recursive, so
// code that already holds m_lock must not call these methods, nor token() or baseURL().
#define KIVRA_LOCKED(type, getter, setter, member)                                                           \
    type VSKAPIv5::getter() const                                                                            \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void VSKAPIv5::setter(type value)                                                                        \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        member = value;                                                                                      \
    }

KIVRA_LOCKED(qint64, pageForDrops, setPageForDrops, m_pageForDrops)
KIVRA_LOCKED(qint64, dropsPerPage, setDropsPerPage, m_dropsPerPage)
KIVRA_LOCKED(qint64, pageForFaveDrops, setPageForFaveDrops, m_pageForFaveDrops)
KIVRA_LOCKED(bool, hasMoreDrops, setHasMoreDrops, m_hasMoreDrops)
KIVRA_LOCKED(bool, hasMoreFaveDrops, setHasMoreFaveDrops, m_hasMoreFaveDrops)
#undef KIVRA_LOCKED

bool VSKAPIv5::suppressNextError() const
{
    return m_suppressNextError.load();
}

void VSKAPIv5::setSuppressNextError(bool suppress)
{
    m_suppressNextError = suppress;
}

QString VSKAPIv5::baseURL() const
{
    QMutexLocker locker(&m_lock);
    return m_baseURL;
}

void VSKAPIv5::setBaseURL(const QString& address)
{
    QMutexLocker locker(&m_lock);
    m_baseURL = address;
}

QString VSKAPIv5::token() const
{
    QMutexLocker locker(&m_lock);
    return m_token;
}

void VSKAPIv5::setToken(const QString& token)
{
    QMutexLocker locker(&m_lock);
    m_token = token;
}

bool VSKAPIv5::isRefreshing() const
{
    QMutexLocker locker(&m_refreshLock);
    return m_isRefreshing;
}

QString VSKAPIv5::generateUUID()
{
    return UUIDv7::generateUUIDv7(true);
}

PlatformError VSKAPIv5::errorForAPIErrorWithApiError(qint64 raw)
{
    // A raw value that matches no case only borrows the domain of "unknown"; the error still
    // carries the original number, so it stays visible in logs.
    const auto code = APIError::codeFromRawValue(raw).value_or(APIErrorCode::unknown);
    // A plain error: the case's domain and the raw value, no description of its own.
    return PlatformError{APIError::domainFor(code), raw, {}, {}};
}

bool VSKAPIv5::isSensitiveEndpoint(const QString& component)
{
    static const QStringList names = {QStringLiteral("account"), QStringLiteral("login"),
                                      QStringLiteral("password"), QStringLiteral("refresh_token")};
    return names.contains(component);
}

std::optional<QString> VSKAPIv5::loggableURL(const QUrl& url)
{
    if (url.isEmpty())
        return std::nullopt;
    const QString last = lastPathComponent(url);
    // Returning the last component alone also drops the query, which may hold the secret itself.
    if (isSensitiveEndpoint(last))
        return last;
    return url.toString(QUrl::FullyEncoded);
}

// Picks one of three forms. A missing or sensitive address shows only the method and last
// component, never the parameters; this test comes first so that no later form can print them.
QString VSKAPIv5::requestLogLine(const HttpRequest& request, const std::optional<QVariantMap>& parameters)
{
    const QString method = request.effectiveMethod();
    const QString last = request.url.isEmpty() ? QString() : lastPathComponent(request.url);
    if (request.url.isEmpty() || isSensitiveEndpoint(last))
        return QStringLiteral("[api] %1: %2 - [redacted auth header]: ").arg(method, last);
    const QString address =
        request.url.isValid() ? request.url.toString(QUrl::FullyEncoded) : QStringLiteral("invalid url");
    const bool hasParameters = parameters && !parameters->isEmpty();
    if (method == QLatin1String("GET") && !hasParameters)
        return QStringLiteral("[api] %1: %2 [redacted auth header]: ").arg(method, address);
    // All texts go in through a single arg() call. An encoded address holds sequences such as %20,
    // which a further arg() call would take for a place marker.
    if (parameters)
        return QStringLiteral("[api] %1: %2 with params %3 - [redacted auth header]: ")
            .arg(method, address, describe(*parameters));
    // Reached by a request other than GET that has no parameter map; apiCallWithStatus then writes
    // no request line.
    return {};
}

// The token is copied in now, so a request built before setToken keeps the old one. Where it may
// go is checked later, in apiCallWithStatus.
HttpRequest VSKAPIv5::defaultRequest(const QUrl& url) const
{
    HttpRequest request;
    request.url = url;
    request.timeoutMs = 60000;
    request.headers = {{"authorization", token().toUtf8()},
                       {"accept", "application/json"},
                       {"content-type", "application/json"},
                       {"User-Agent", URLs::userAgent().toUtf8()}};
    return request;
}

QUrl VSKAPIv5::endpointURL(const QString& path) const
{
    const QUrl url(baseURL() + path, QUrl::StrictMode);
    // A relative address can be valid to QUrl: "kivra.example/api/v4/account" parses as a bare
    // path. Requiring scheme and host turns such a base address into an empty URL, which callers
    // can test for.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    return url;
}

bool VSKAPIv5::isAllowedDestination(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    if (!address.isNull() && address.isLoopback())
        return true;
    const QUrl service(baseURL());
    // The scheme must be https even when the configured base address is http; in that case only
    // the loopback hosts above are accepted.
    return url.scheme() == QLatin1String("https") && host == service.host().toLower();
}

std::chrono::milliseconds VSKAPIv5::requestStartDelay() const
{
    // The product is cut to whole milliseconds: a scale of 0.01 gives 10 ms, and one of 0.0005
    // gives 0.
    return std::chrono::milliseconds(qint64(1000 * g_timeScale.load()));
}

std::chrono::milliseconds VSKAPIv5::retryInitialDelay() const
{
    return std::chrono::milliseconds(qint64(1000 * g_timeScale.load()));
}

void VSKAPIv5::setTimeScaleForTesting(double scale)
{
    g_timeScale = scale;
}

// Queue and first tag are the last path component, so "/api/v4/items" goes to the queue "items";
// without an address the queue is "default". The second tag is the one cancelOperationWithDrop
// looks for. A refresh ignores the caller's priority and gets 3 retries instead of 10.
JobDescription VSKAPIv5::describeJob(const HttpRequest& request, int priority, const QString& uuidTag,
                                     const QVariantMap& params) const
{
    const bool isRefresh = isRefreshAddress(request.url);
    const QString last = request.url.isEmpty() ? QString() : lastPathComponent(request.url);
    JobDescription description(VSKAPIJob::TypeName, params);
    description.setQueueName(request.url.isEmpty() ? QStringLiteral("default") : last)
        .setPriority(isRefresh ? JobPriority::VeryHigh : priority)
        .addTag(last)
        .addTag(uuidTag)
        .setDelay(requestStartDelay())
        .setRetryLimit(isRefresh ? 3 : 10);
    return description;
}

void VSKAPIv5::handOff(HttpRequest request, std::optional<QVariantMap> parameters, int priority,
                       Completion completion)
{
    // Read and cleared in one atomic step on the caller's thread. Doing it in the background work
    // could give the flag to a different request, and a separate read and clear could give it to
    // two.
    const bool suppress = m_suppressNextError.exchange(false);
    inBackground([this, request = std::move(request), parameters = std::move(parameters), priority,
                  completion = std::move(completion), suppress]() mutable {
        apiCallWith(std::move(request), parameters, priority, std::move(completion), suppress);
    });
}

void VSKAPIv5::handOffWithStatus(HttpRequest request, std::optional<QVariantMap> parameters, int priority,
                                 AnswerCompletion completion)
{
    const bool suppress = m_suppressNextError.exchange(false);
    inBackground([this, request = std::move(request), parameters = std::move(parameters), priority,
                  completion = std::move(completion), suppress]() mutable {
        apiCallWithStatus(std::move(request), parameters, priority, std::move(completion), suppress);
    });
}

void VSKAPIv5::apiCallWith(HttpRequest request, const std::optional<QVariantMap>& parameters, int priority,
                           Completion completion, bool suppressErrors)
{
    // Wraps the completion to drop the status, so both entry points share one implementation.
    apiCallWithStatus(
        std::move(request), parameters, priority,
        [completion = std::move(completion)](std::optional<QByteArray> body, int,
                                             std::optional<PlatformError> error) {
            if (completion)
                completion(std::move(body), std::move(error));
        },
        suppressErrors);
}

// Returns once the job is queued. When the destination is refused or the job cannot be queued, the
// completion runs before this returns, on the calling thread, so callers must not hold a lock that
// their completion needs.
void VSKAPIv5::apiCallWithStatus(HttpRequest request, const std::optional<QVariantMap>& parameters,
                                 int priority, AnswerCompletion completion, bool suppressErrors)
{
    const bool isRefresh = isRefreshAddress(request.url);
    // A refresh holds back the ordinary manager and runs on the other one, so it does not block
    // itself. Any ordinary request that gets here lifts the suspension again.
    m_manager->setSuspended(isRefresh);

    // The account token never leaves for a host other than the service's.
    if (!request.url.isEmpty() && !isAllowedDestination(request.url)) {
        Log::error(QStringLiteral("[api] refused to send a request to %1").arg(request.url.host()));
        if (completion)
            completion(std::nullopt, 0, APIError::make(APIErrorCode::invalidURL));
        return;
    }

    // Added to the query whatever the HTTP method: with organisation 7, "items?page=1" becomes
    // "items?page=1&organization_id=7". With no current organisation the address stays as it is.
    const QString organization = VeskPreferences::currentOrganizationId();
    if (!organization.isEmpty() && !request.url.isEmpty()) {
        QUrl url = request.url;
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("organization_id"), organization);
        url.setQuery(query);
        if (url.isValid())
            request.url = url;
    }

    QString uuidTag;
    if (parameters) {
        const QJsonDocument doc = QJsonDocument::fromVariant(*parameters);
        if (doc.isNull())
            Log::error(QStringLiteral("[api] parameters could not be written as JSON"));
        else
            request.body = doc.toJson(QJsonDocument::Compact);
        // A text "uuid" among the parameters becomes the job's tag, which lets an upload be
        // cancelled by its drop's uuid.
        const QVariant uuid = parameters->value(QStringLiteral("uuid"));
        if (uuid.typeId() == QMetaType::QString)
            uuidTag = uuid.toString();
    }

    const QString line = requestLogLine(request, parameters);
    if (!line.isEmpty())
        Log::info(line);

    // Suppression by the caller outranks refusalToldBySender: with both set, no notices are shown.
    const Notices notices = suppressErrors                ? Notices::None
                            : request.refusalToldBySender ? Notices::AllButRefusals
                                                          : Notices::All;
    QVariantMap params;
    params.insert(VSKAPIJob::RequestKey, JobParameter::wrap(request));
    params.insert(VSKAPIJob::CompletionKey,
                  JobParameter::wrap(VSKAPIJob::Completion(
                      [this, notices, completion](QByteArray body, std::optional<HttpResponse> response,
                                                  std::optional<PlatformError> error) {
                          handleAnswer(notices, std::move(body), response, error, completion);
                      })));
    JobManager& target = isRefresh ? *m_refreshManager : *m_manager;
    // Zero means the job was not queued, so its callback will not run and the caller is answered
    // here instead. The schedule call must stay first in the condition, or requests without a
    // completion would not be sent.
    if (target.schedule(describeJob(request, priority, uuidTag, params)) == 0 && completion)
        completion(std::nullopt, 0, APIError::make(APIErrorCode::canceled));
}

// Without a response the caller gets an error and status 0. With one, the caller gets body, status
// and no error whatever the status: a 404 is still an answer, and the endpoint has to judge it.
void VSKAPIv5::handleAnswer(Notices notices, QByteArray body, const std::optional<HttpResponse>& response,
                            const std::optional<PlatformError>& error, const AnswerCompletion& completion)
{
    if (!response) {
        const QString text = error ? error->debugDescription() : QString();
        Log::info(QStringLiteral("[api] error: %1").arg(text));
        PlatformError failure = APIError::make(APIErrorCode::noResponse);
        // Cancellation is recognised by this lower-case word in the error's description. Every
        // other cause becomes noResponse, and its details remain only in the log line above.
        if (text.contains(QLatin1String("canceled")))
            failure = APIError::make(APIErrorCode::canceled);
        if (completion)
            completion(std::nullopt, 0, failure);
        return;
    }
    const int status = response->statusCode;
    // Checked before the notice setting is looked at, so a 410 signs the user out even when errors
    // are suppressed.
    if (status == 410)
        verifyResponseStatus(response);

    const QString last = lastPathComponent(response->url);
    const QString loggedAddress =
        isSensitiveEndpoint(last) ? last : response->url.toString(QUrl::FullyEncoded);
    const QString transport = error ? error->debugDescription() : QString();
    // The range includes 500 but nothing above it: a 503 gets the plain line here and its details
    // in handleStatus.
    if (status >= 400 && status <= 500)
        Log::info(QStringLiteral("[api] %1 - %2 - error: %3").arg(status).arg(loggedAddress, transport));
    else
        Log::info(QStringLiteral("[api] %1 - %2").arg(status).arg(loggedAddress));

    // Has to run before the completion, which moves the body away.
    handleStatus(status, loggedAddress, body, *response, notices);
    if (completion)
        completion(std::move(body), status, std::nullopt);
}

// Works in three independent steps: refresh failures, user notices, then reports. The notices
// argument governs only the middle one, so a suppressed error is still logged and sent to
// analytics.
void VSKAPIv5::handleStatus(int status, const QString& loggedAddress, const QByteArray& body,
                            const HttpResponse& response, Notices notices)
{
    auto& center = NotificationCenter::defaultCenter();
    // Any status but 200 counts, a 503 as much as a 401, and asks for a new sign-in.
    if (response.url.toString().contains(QLatin1String("refresh_token")) && status != 200) {
        center.postOnMainThread(KivraNotificationNames::AccountAuthenticationRequired);
        Log::error(QStringLiteral("[api] 401 response refresh_token"));
        const PlatformError unauthorized = APIError::make(APIErrorCode::unauthorized);
        AnalyticsReporter::shared().trackError(
            {unauthorized.domain, unauthorized.code, unauthorized.description}, {});
    }
    // Only 403 and 422 count as refusals. With the same setting a 401 still goes to the switch and
    // asks for authentication.
    if (notices == Notices::AllButRefusals && (status == 403 || status == 422)) {
        Log::error(QStringLiteral("[api] %1 response, told by its sender").arg(status));
    } else if (notices != Notices::None) {
        switch (status) {
        case 400:
            Log::error(QStringLiteral("[api] 400 response"));
            break;
        case 401:
            center.postOnMainThread(KivraNotificationNames::AccountAuthenticationRequired);
            Log::error(QStringLiteral("[api] 401 response"));
            break;
        case 403:
            // Answers may arrive on a job thread, so window work is passed to the main thread.
            Dispatch::asyncMain([] {
                WindowServices::shared().notifyError(
                    QStringLiteral("Access denied"),
                    QStringLiteral("Access was blocked to the requested resource."));
            });
            Log::error(QStringLiteral("[api] 403 response"));
            break;
        case 404:
            Log::error(QStringLiteral("[api] 404 response"));
            break;
        case 422:
            Log::error(QStringLiteral("[api] 422 response"));
            handleUnprocessable(body);
            break;
        default:
            break;
        }
    }
    // Analytics receives the already shortened address, so a sensitive endpoint sends only its
    // last component.
    if (status >= 400) {
        Log::error(QStringLiteral("[api] %1 - %2 - %3 - %4 - %5")
                       .arg(status)
                       .arg(loggedAddress, QString::fromUtf8(response.header("x-request-id")),
                            QString::fromUtf8(response.header("x-runtime")),
                            QString::fromUtf8(response.header("Date"))));
        const QString statusText = QString::number(status);
        AnalyticsReporter::shared().trackEvent(
            QStringLiteral("api_error_reported"),
            {{QStringLiteral("statusCode"), statusText}, {QStringLiteral("url"), loggedAddress}}, QString());
        AnalyticsReporter::shared().trackError({QStringLiteral("api_error_reported"), status, QString()},
                                               {{QStringLiteral("statusCode"), statusText}});
    }
}

// The first match wins: an upgrade request, then the first entry of "errors", then "message". A
// body that is not valid JSON is logged and shows the user nothing.
void VSKAPIv5::handleUnprocessable(const QByteArray& body)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Log::error(QStringLiteral("[api] %1").arg(parseError.errorString()));
        return;
    }
    // A valid answer that is not an object, such as a list, becomes an empty map and falls through
    // to the last step.
    const QVariantMap answer = doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
    if (answer.value(QStringLiteral("code")).typeId() == QMetaType::QString &&
        answer.value(QStringLiteral("code")).toString() == QLatin1String("upgrade")) {
        // One window: the upgrade prompt, titled with the service's words.
        Dispatch::asyncMain([answer] {
            NotificationCenter::defaultCenter().post(QStringLiteral("showUpgradeWindowNotification"), answer);
        });
        return;
    }
    const QVariant errors = answer.value(QStringLiteral("errors"));
    // For {"errors": ["Name is too long"]} that text is shown without a title; later entries are
    // ignored. An empty list, or a first entry that is not text, falls through to "message".
    if (errors.typeId() == QMetaType::QVariantList && !errors.toList().isEmpty() &&
        errors.toList().first().typeId() == QMetaType::QString &&
        !errors.toList().first().toString().isEmpty()) {
        const QString text = errors.toList().first().toString();
        Dispatch::asyncMain([text] { WindowServices::shared().notifyError(QString(), text); });
        return;
    }
    const QVariant message = answer.value(QStringLiteral("message"));
    Dispatch::asyncMain([message] {
        if (message.typeId() == QMetaType::QString) {
            const QString text = message.toString();
            Log::info(QStringLiteral("[api] 422 message: %1").arg(text));
            const QString lower = text.toLower();
            // These two texts mean the item already exists, so they are logged but not shown. The
            // comparison uses the lower-cased text, so "Uuid has already been taken" matches too.
            if (!lower.contains(QLatin1String("uuid has already been taken")) &&
                !lower.contains(QLatin1String("item already uploaded")))
                WindowServices::shared().notifyError(QStringLiteral("Something went wrong"), text);
        }
        // Posted for every answer that gets this far, with or without a message.
        NotificationCenter::defaultCenter().post(QStringLiteral("VeskHLSContentUnavailableNotification"));
    });
}

void VSKAPIv5::verifyResponseStatus(const std::optional<HttpResponse>& response)
{
    if (!response || response->statusCode != 410)
        return;
    // Read here and captured by value, so the main-thread work does not touch the client, which
    // may be gone by then.
    const QString address = shared().baseURL();
    Dispatch::asyncMain([address] {
        // Only the alert depends on a valid account; signing out and showing the main window
        // happen either way.
        if (VeskAccountController::sharedController().hasValidAccount())
            WindowServices::shared().showModalAlert(
                QStringLiteral("Your client has been deprecated, please upgrade to the latest version at ") +
                    address,
                QStringLiteral("OK"));
        SessionServices::shared().signOut();
        WindowServices::shared().showMainWindow();
    });
}

void VSKAPIv5::errorHandler(const std::optional<HttpRequest>& request, const PlatformError& error,
                            const QString& location)
{
    Log::error(QStringLiteral("[api] %1").arg(error.debugDescription()));
    VSKError::errorWithError(error, request, location);
}

void VSKAPIv5::cancelAllOperations()
{
    // Leaves the refresh manager alone, so a token refresh under way goes on.
    m_manager->cancelAll();
}

void VSKAPIv5::cancelOperationWithDrop(const QString& uuid)
{
    // describeJob tags requests that have no uuid with an empty text, so an empty uuid must not
    // reach cancelTag, where it could match unrelated requests.
    if (!uuid.isEmpty())
        m_manager->cancelTag(uuid);
}

void VSKAPIv5::setAfterRefreshActions(std::function<void()> actions)
{
    // Uses the refresh lock, not m_lock, since the action belongs to the refresh state.
    QMutexLocker locker(&m_refreshLock);
    m_afterRefresh = std::move(actions);
}

// cachePage1Drops() lives with the drop endpoints (VSKAPIv5Drops.cpp).
