/*
 * Turns analytics calls into HTTP requests, sends them one at a time per client and falls back on
 * a shared event store when sending fails. A tracked event passes from sendEvent through makeTrack
 * and enqueue to sendNext; its completion runs finished, which settles the store and starts the
 * next request. The root client and its alternate use the same store, so a process-wide claim lets
 * one client at a time resend from it. m_lock guards a client's queue, running task and resend
 * count. It may be held while resendLock is taken, never the reverse. Clients must come from
 * create, because sending needs a shared_ptr owner.
 */
#include "service/VeskSegmentClient.h"

#include "foundation/KivraConstants.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskConstants.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NetworkReachability.h"
#include "service/AnalyticsSettings.h"
#include "service/IdentifyTraits.h"
#include "service/ReportServiceClient.h"
#include "service/SecretRedactor.h"
#include "service/VSKAccount.h"
#include "service/VSKError.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentEventStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <utility>

namespace {
// Every analytics request gives up after this long.
constexpr int kRequestTimeoutMs = 30000;

// The report client gets an event's properties without these once there are
// more than kReportPropertyLimit of them.
constexpr int kReportPropertyLimit = 20;
// Keys are matched exactly, capitals and spaces included, so a renamed event property must be
// renamed here as well or it is no longer trimmed.
const QStringList& reportTrimmedKeys()
{
    static const QStringList keys{
        QStringLiteral("appName"),
        QStringLiteral("appVersion"),
        QStringLiteral("campaign_source"),
        QStringLiteral("campaign_medium"),
        QStringLiteral("user_agent"),
        QStringLiteral("Other Input Device"),
        QStringLiteral("Other Output Device"),
        QStringLiteral("user_subscription_type"),
        QStringLiteral("Serial"),
        QStringLiteral("StartTime"),
        QStringLiteral("EndTime"),
        QStringLiteral("dropId"),
        QStringLiteral("Model Id"),
        QStringLiteral("connection"),
        QStringLiteral("source"),
    };
    return keys;
}

// Guards the pointer in rootInstance(), not the client behind it. Callers copy or move the
// shared_ptr out under this lock and use the client after releasing it.
QMutex rootLock;
std::shared_ptr<VeskSegmentClient>& rootInstance()
{
    static std::shared_ptr<VeskSegmentClient> root;
    return root;
}

// The client walking the shared store right now, if any.
QMutex resendLock;
// Only compared, never dereferenced, so it owns nothing. The destructor must still clear it:
// otherwise no other client could claim the store again.
const VeskSegmentClient* resendingClient = nullptr;

// Returns false even when this same client already holds the claim, which is what turns a repeated
// resend into a no-op while the first walk is under way.
bool claimResend(const VeskSegmentClient* client)
{
    QMutexLocker locker(&resendLock);
    if (resendingClient)
        return false;
    resendingClient = client;
    return true;
}

// Does nothing unless this client holds the claim, so shutDown, the destructor and resendItemsDone
// may each call it without ending another client's walk.
void releaseResend(const VeskSegmentClient* client)
{
    QMutexLocker locker(&resendLock);
    if (resendingClient == client)
        resendingClient = nullptr;
}

// Guards the provider, which may be replaced on one thread while an error is being reported on
// another.
QMutex attachmentLock;
std::function<QString()>& attachmentLogProvider()
{
    static std::function<QString()> provider;
    return provider;
}

// The launch event carries its flags as the texts "true" and "false", not as JSON booleans.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// __FILE__ is fixed to this source file, so only the function and line come from the caller.
// Passing __func__ from inside this helper would name the helper instead.
QString locationHere(const char* function, int line)
{
    return VSKError::location(__FILE__, function, line);
}

// The failure of an answer that came back with a status outside 200-299, kept
// with its status and body as the other clients keep theirs.
PlatformError statusFailure(const HttpResponse& response, const QByteArray& body)
{
    // Uses the same domain and code that finished() gives to an answer with neither error nor
    // response. The status in userInfo is what tells the two apart.
    PlatformError error{PlatformError::UrlDomain, PlatformError::UrlBadServerResponse, {}, {}};
    error.userInfo.insert(VSKError::FailingResponseStatusKey, response.statusCode);
    error.userInfo.insert(VSKError::FailingResponseDataKey, body);
    error.description = QStringLiteral("Request failed with status %1.").arg(response.statusCode);
    return error;
}

QString errorText(const PlatformError& error)
{
    return error.debugDescription();
}

// Hands the application's analytics calls to the shared client.
class SegmentReporter final : public AnalyticsReporter
{
public:
    // Each call looks the shared client up again instead of keeping it, so a switch to an
    // alternate client takes effect with the next event.
    void trackEvent(const QString& event, const QVariantMap& properties, const QString& source) override
    {
        VeskSegmentClient::sharedClient()->trackEventForCurrentUser(
            event, properties,
            source.isEmpty() ? VeskSegmentEvent::Source::none() : VeskSegmentEvent::Source::medium(source));
    }
    void trackError(const ErrorReport& error, const QVariantMap& properties) override
    {
        VeskSegmentClient::sharedClient()->trackError(error, properties);
    }
    void initAlternateAnalyticsClient(const QString& address) override
    {
        VeskSegmentClient::sharedClient()->initAlternateAnalyticsClient(address);
    }
};
} // namespace

// --- Making clients

std::shared_ptr<VeskSegmentClient> VeskSegmentClient::create(const QUrl& baseAddress)
{
    // The constructor is private, which rules out make_shared. Observing is a second step because
    // weak_from_this() is still empty while the constructor runs.
    std::shared_ptr<VeskSegmentClient> client(new VeskSegmentClient(baseAddress));
    client->observeNetwork();
    return client;
}

// An unusable address does not stop construction. The client still queues and stores events, and
// the warning is the only sign given here.
VeskSegmentClient::VeskSegmentClient(const QUrl& baseAddress)
    : m_baseURL(AnalyticsSettings::baseAddress(baseAddress.toString()))
{
    if (!m_baseURL.isValid())
        Log::warning(
            QStringLiteral("[analytics] \"%1\" is not an http(s) address; events will wait in the store.")
                .arg(baseAddress.toString()));
    // Without a reachability object the default of true stands, so the first requests are tried,
    // not held back.
    if (const NetworkReachability* network = NetworkReachability::sharedIfMade())
        m_isReachable = network->isReachable();
}

VeskSegmentClient::~VeskSegmentClient()
{
    for (const auto token : m_observers)
        NotificationCenter::defaultCenter().removeObserver(token);
    // Covers a client that goes away while it still holds the claim on the store.
    releaseResend(this);
}

void VeskSegmentClient::observeNetwork()
{
    // A shared_ptr in the handlers would let the notification center keep the client alive, and
    // the destructor that unregisters them would never run.
    const std::weak_ptr<VeskSegmentClient> weak = weak_from_this();
    auto& center = NotificationCenter::defaultCenter();
    m_observers.append(
        center.addObserver(KivraNotificationNames::NetworkReachable, [weak](const Notification&) {
            if (const auto client = weak.lock()) {
                // Must come before the resend, which returns at once while the client still counts
                // as unreachable.
                client->setIsReachable(true);
                client->resendUnsentEvents();
            }
        }));
    m_observers.append(
        center.addObserver(KivraNotificationNames::NetworkUnreachable, [weak](const Notification&) {
            if (const auto client = weak.lock())
                client->setIsReachable(false);
        }));
}

std::shared_ptr<VeskSegmentClient> VeskSegmentClient::rootClient()
{
    QMutexLocker locker(&rootLock);
    auto& root = rootInstance();
    if (!root) {
        AnalyticsSettings::registerDefaults();
        // The stored alternate address wins, and the configured one is used when the stored one is
        // not valid. A root made this way already sends to the alternate address, so it needs no
        // alternate client after a restart.
        QUrl address = AnalyticsSettings::baseAddress(VeskPreferences::alternateAnalyticsApi());
        if (!address.isValid())
            address = AnalyticsSettings::analyticsBaseAddress();
        root = create(address);
    }
    return root;
}

std::shared_ptr<VeskSegmentClient> VeskSegmentClient::sharedClient()
{
    // rootLock is already released when the root's own m_lock is taken inside alternateClient(),
    // so the two are not nested here.
    const auto root = rootClient();
    const auto alternate = root->alternateClient();
    return alternate ? alternate : root;
}

void VeskSegmentClient::resetForTesting()
{
    std::shared_ptr<VeskSegmentClient> old;
    {
        QMutexLocker locker(&rootLock);
        // Moving the pointer out leaves rootInstance() null, so the next rootClient() call builds
        // a new client. The shutdown follows outside rootLock because it cancels a request and
        // writes to the store.
        old = std::move(rootInstance());
    }
    if (old) {
        if (const auto alternate = old->alternateClient())
            alternate->shutDown();
        old->shutDown();
    }
}

QString VeskSegmentClient::anonymousUserId()
{
    // The initializer runs once, even with several threads calling, and its result is kept for the
    // whole process. A machine id file that appears later is not noticed.
    static const QString id = [] {
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            QFile file(QString::fromLatin1(path));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // The file normally ends in a newline, which would change the digest if it stayed in
            // the key.
            const QByteArray machine = file.readAll().trimmed();
            if (machine.isEmpty())
                continue;
            // Bound to the application, so the machine id itself is never sent
            // and other programs cannot match it with theirs.
            const QByteArray digest = QMessageAuthenticationCode::hash(
                VeskConstants::applicationBundleString().toUtf8(), machine, QCryptographicHash::Sha256);
            // The first 16 of the 32 digest bytes give 32 hex digits, cut below into 8, 4, 4, 4
            // and 12. With the four dashes the id is 36 characters long. Changing any of this
            // gives every machine a new id.
            const QString hex = QString::fromLatin1(digest.left(16).toHex()).toUpper();
            return QStringLiteral("%1-%2-%3-%4-%5")
                .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12));
        }
        return QString(QLatin1String(""));
    }();
    return id;
}

void VeskSegmentClient::installAsReporter()
{
    AnalyticsSettings::registerDefaults();
    AnalyticsReporter::install(std::make_shared<SegmentReporter>());
}

void VeskSegmentClient::setAttachmentLogProvider(std::function<QString()> provider)
{
    QMutexLocker locker(&attachmentLock);
    attachmentLogProvider() = std::move(provider);
}

QString VeskSegmentClient::writeToken() const
{
    // Read anew for each request, so a changed key applies to requests built afterwards. Those
    // already queued keep the header they were built with.
    return AnalyticsSettings::writeKey();
}

// When the address differs from the stored "alternateAnalyticsApi": the current
// alternate client is shut down (its running request cancelled), a new client
// for the address that ignores errors becomes the root client's alternate, the
// address is stored and the root client ignores errors from then on. An address
// that is not an http or https address is refused, so a bad settings answer
// cannot send every event into a file that is never emptied.
void VeskSegmentClient::initAlternateAnalyticsClient(const QString& address)
{
    const auto root = rootClient();
    // Only the root's alternate is looked up by sharedClient(), so a call that arrives at an
    // alternate is passed on. Otherwise alternates would hang below each other unseen.
    if (root.get() != this) {
        root->initAlternateAnalyticsClient(address);
        return;
    }
    // Compares with the stored text, not with the address in use, so asking for the same address
    // again keeps the current client and its queue.
    if (address == VeskPreferences::alternateAnalyticsApi())
        return;
    const QUrl url = AnalyticsSettings::baseAddress(address);
    if (!url.isValid()) {
        Log::warning(
            QStringLiteral(
                "[analytics] Ignoring the alternate analytics address \"%1\": not an http(s) address.")
                .arg(address));
        return;
    }
    const auto fresh = create(url);
    fresh->setIgnoreErrors(true);
    std::shared_ptr<VeskSegmentClient> old;
    {
        QMutexLocker locker(&m_lock);
        // The new client is in place before the old one shuts down, so callers of sharedClient()
        // move over without a gap. The old one's queued events go to the store, not to the new
        // client's queue.
        old = std::exchange(m_alternateClient, fresh);
    }
    if (old)
        old->shutDown();
    VeskPreferences::setAlternateAnalyticsApi(address);
    setIgnoreErrors(true);
}

// --- Events

void VeskSegmentClient::trackEventForCurrentUser(const QString& name)
{
    sendEvent(VeskSegmentEvent::eventWithId(name));
}

void VeskSegmentClient::trackEventForCurrentUser(const QString& name, const QVariantMap& properties)
{
    sendEvent(VeskSegmentEvent::eventWithId(name, properties));
}

void VeskSegmentClient::trackEventForCurrentUser(const QString& name, const Source& source)
{
    sendEvent(VeskSegmentEvent::eventWithId(name, source));
}

void VeskSegmentClient::trackEventForCurrentUser(const QString& name, const QVariantMap& properties,
                                                 const Source& source)
{
    sendEvent(VeskSegmentEvent::eventWithId(name, properties, source));
}

void VeskSegmentClient::sendEvent(const VeskSegmentEvent& event)
{
    // Without a valid account the event is dropped, not stored for a later sign-in.
    if (!VeskAccountController::sharedController().hasValidAccount())
        return;
    // lastEvent is kept on the shared client even when another client does the sending, so there
    // is one place to read it from.
    sharedClient()->setLastEvent(event);
    sendEventWithoutRememberingLastEvent(event);
}

void VeskSegmentClient::sendEventWithoutRememberingLastEvent(VeskSegmentEvent event)
{
    // Set before the reachability check, so an event stored while offline has been given "None".
    // resendUnsentEvents sets the connection again when the event finally goes out.
    event.setConnection(connectionText());
    if (!isReachable()) {
        saveUnsentEvent(event);
        return;
    }
    enqueue(makeTrack(std::move(event), false));
}

// Besides building the request, this hands a copy of the event to the report service, so call it
// only for an event that is about to be queued. An event stored while offline reaches the report
// service when it is resent.
VeskSegmentClient::Outgoing VeskSegmentClient::makeTrack(VeskSegmentEvent event, bool fromStore) const
{
    QVariantMap parameters = event.allEventParameters();
    const auto account = VeskAccountController::sharedController().account();
    parameters.insert(QStringLiteral("traits"),
                      QVariantMap{{QStringLiteral("email"), account ? account->email() : QString()}});
    // Runs after the traits are added and before the properties are taken out, so the track body
    // and the report copy both come from the redacted map.
    parameters = SecretRedactor::redacted(parameters).toMap();

    // The report service gets the properties as texts, trimmed when there are
    // many (the track body keeps them all).
    QVariantMap properties = parameters.value(QStringLiteral("properties")).toMap();
    // With 20 properties nothing is removed. With 21, three of them listed, 18 remain. The limit
    // only triggers the trimming and is no upper bound: 40 properties with all 15 listed keys
    // still leave 25.
    if (properties.size() > kReportPropertyLimit) {
        for (const auto& key : reportTrimmedKeys())
            properties.remove(key);
    }
    QMap<QString, QString> texts;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // toString() gives an empty text for a map or a list, so these are written as compact
        // JSON: a map with a = 1 becomes {"a":1}.
        const bool nested =
            it.value().typeId() == QMetaType::QVariantMap || it.value().typeId() == QMetaType::QVariantList;
        texts.insert(
            it.key(),
            nested ? QString::fromUtf8(QJsonDocument::fromVariant(it.value()).toJson(QJsonDocument::Compact))
                   : it.value().toString());
    }
    ReportServiceClient::shared().trackEvent(event.eventId(), texts);

    // The event is moved last, after its parameters and id have been read. The Outgoing keeps it
    // so that a failed request can be stored and a delivered one removed.
    return {Kind::Track, makeRequest(QStringLiteral("track"), parameters), std::move(event), fromStore};
}

void VeskSegmentClient::sendAppLaunchedEvent()
{
    // Queued first, so events left from earlier runs go out ahead of this launch's own.
    resendUnsentEvents();
    if (!VeskPreferences::hasSentAppInstalledEvent())
        trackEventForCurrentUser(QStringLiteral("desktop_installed_app"));
    trackEventForCurrentUser(
        KivraConstants::TrackIdAppLaunched,
        {{QStringLiteral("logged"), boolText(VeskAccountController::sharedController().hasValidAccount())},
         {QStringLiteral("launch_at_login"), boolText(VeskPreferences::launchAtLogin())}});
}

void VeskSegmentClient::identifyAnonymousUser(const QString& userId)
{
    // An alias request carries no event and so cannot be stored: while unreachable it is dropped,
    // and the caller has to ask again.
    if (!isReachable())
        return;
    if (userId.isEmpty()) {
        Log::info(QStringLiteral("[analytics] userId sent nil to VeskSegmentClient identifyAnonymousUser:. "
                                 "This behaviour is unexpected "
                                 "and would cause a crash if the execution isn't stopped. Stopping "
                                 "identifyAnonymousUser:'s execution."));
        return;
    }
    const QVariantMap body{{QStringLiteral("previousId"), anonymousUserId()},
                           {QStringLiteral("userId"), userId}};
    Log::info(QStringLiteral("[analytics] Identifying anonymous user: %1")
                  .arg(QString::fromUtf8(
                      QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact))));
    enqueue({Kind::Alias, makeRequest(QStringLiteral("alias"), body), std::nullopt, false});
}

void VeskSegmentClient::sendIdentifyTrack(const VSKAccount& account)
{
    // Nothing is stored for later here either. Both e-mail and uid are required, since the body
    // identifies the user by uid.
    if (!isReachable() || account.email().isEmpty() || account.uid().isEmpty())
        return;
    const QVariantMap body{{QStringLiteral("type"), QStringLiteral("identify")},
                           {QStringLiteral("traits"), IdentifyTraits::forAccount(account)},
                           {QStringLiteral("userId"), account.uid()}};
    enqueue({Kind::Identify, makeRequest(QStringLiteral("identify"), body), std::nullopt, false});
}

// --- Errors

void VeskSegmentClient::trackError(const AnalyticsReporter::ErrorReport& error)
{
    trackError(error, QVariantMap());
}

void VeskSegmentClient::trackError(const AnalyticsReporter::ErrorReport& error, const QVariantMap& properties)
{
    trackError(error, properties, true);
}

void VeskSegmentClient::trackError(const AnalyticsReporter::ErrorReport& error, const QVariantMap& properties,
                                   bool shouldAttachLogs)
{
    trackWithAccountPropertiesError(error, properties, shouldAttachLogs);
}

void VeskSegmentClient::trackWithAccountPropertiesError(const AnalyticsReporter::ErrorReport& error,
                                                        const QVariantMap& properties, bool shouldAttachLogs)
{
    if (error.code == 1)
        return;
    std::function<QString()> provider;
    if (shouldAttachLogs) {
        // The provider is copied under the lock and called without it, so a slow log read does not
        // hold up setAttachmentLogProvider or another error report. The background task captures
        // copies because the caller's references may be gone by then.
        QMutexLocker locker(&attachmentLock);
        provider = attachmentLogProvider();
    }
    // Reading the log files may take a while: never on the caller's thread.
    Dispatch::background([error, properties, provider] {
        QList<ReportServiceClient::Attachment> attachments;
        if (provider)
            attachments.append({QStringLiteral("output.log"), QStringLiteral("text/plain"), provider()});
        ReportServiceClient::shared().trackError(error, properties, attachments);
    });
}

// --- The unsent-event store

QList<VeskSegmentEvent> VeskSegmentClient::unsentEvents() const
{
    return VeskSegmentEventStore::read();
}

void VeskSegmentClient::saveUnsentEvent(const VeskSegmentEvent& event)
{
    VeskSegmentEventStore::update([&event](QList<VeskSegmentEvent>& events) { events.append(event); });
}

void VeskSegmentClient::saveArrayOfUnsentEvents(const QList<VeskSegmentEvent>& events)
{
    VeskSegmentEventStore::write(events);
}

void VeskSegmentClient::removeUnsetEvent(const VeskSegmentEvent& event)
{
    VeskSegmentEventStore::update([&event](QList<VeskSegmentEvent>& events) { events.removeAll(event); });
}

void VeskSegmentClient::resendUnsentEvents()
{
    if (!isReachable() || !VeskAccountController::sharedController().hasValidAccount())
        return;
    {
        // Checked before the claim is taken, so a client that was shut down does not build
        // requests it can no longer queue.
        QMutexLocker locker(&m_lock);
        if (m_shutDown)
            return;
    }
    // One client at a time walks the shared store, so no event goes out twice.
    if (!claimResend(this))
        return;
    std::deque<Outgoing> resends;
    for (VeskSegmentEvent event : unsentEvents()) {
        // Replaces the connection the event was stored with by the one it is now sent over.
        event.setConnection(connectionText());
        resends.push_back(makeTrack(std::move(event), true));
    }
    {
        QMutexLocker locker(&m_lock);
        if (!m_shutDown) {
            // Counted under the same lock as the queueing, so no completion can lower the count
            // before it is raised. With three stored events it goes to 3, and the claim is given
            // up when the third is settled.
            m_resendsPending += int(resends.size());
            for (auto& outgoing : resends)
                m_queue.push_back(std::move(outgoing));
        }
        // Reached with an empty store, or when shutDown came in between. No completion would
        // follow to give up the claim, so it happens here.
        if (m_resendsPending == 0)
            releaseResend(this);
    }
    sendNext();
}

// --- Properties

std::optional<VeskSegmentEvent> VeskSegmentClient::lastEvent() const
{
    QMutexLocker locker(&m_lock);
    return m_lastEvent;
}

void VeskSegmentClient::setLastEvent(const std::optional<VeskSegmentEvent>& event)
{
    QMutexLocker locker(&m_lock);
    m_lastEvent = event;
}

std::shared_ptr<VeskSegmentClient> VeskSegmentClient::alternateClient() const
{
    QMutexLocker locker(&m_lock);
    return m_alternateClient;
}

void VeskSegmentClient::setAlternateClient(std::shared_ptr<VeskSegmentClient> client)
{
    QMutexLocker locker(&m_lock);
    m_alternateClient = std::move(client);
}

bool VeskSegmentClient::isIdle() const
{
    QMutexLocker locker(&m_lock);
    // m_running is cleared only after finished() has updated the store, so an idle client has also
    // settled its last event.
    return m_queue.empty() && !m_running;
}

void VeskSegmentClient::shutDown()
{
    std::deque<Outgoing> queued;
    std::optional<URLSession::TaskId> running;
    QList<NotificationCenter::Token> observers;
    {
        // State is taken out under the lock and acted on after it is released, because network
        // handlers and request completions take m_lock themselves. A second call finds the queue
        // and observers empty.
        QMutexLocker locker(&m_lock);
        m_shutDown = true;
        queued.swap(m_queue);
        running = m_running;
        m_resendsPending = 0;
        releaseResend(this);
        observers.swap(m_observers);
    }
    for (const auto token : observers)
        NotificationCenter::defaultCenter().removeObserver(token);
    // The running event is no longer in the queue, so the loop below misses it. When its request
    // completes as cancelled, trackFinished stores it.
    if (running)
        URLSession::shared().cancel(*running);
    for (const auto& outgoing : queued) {
        // Events from the store are still in it, and saving them again would duplicate them. Alias
        // and identify requests have no event and are dropped.
        if (outgoing.kind == Kind::Track && !outgoing.fromStore && outgoing.event)
            saveUnsentEvent(*outgoing.event);
    }
}

// --- Sending

HttpRequest VeskSegmentClient::makeRequest(const QString& path, const QVariantMap& body) const
{
    HttpRequest request;
    request.url = m_baseURL.resolved(QUrl(path));
    request.method = QStringLiteral("PUT");
    request.timeoutMs = kRequestTimeoutMs;
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", "*/*");
    // Basic authentication joins user and password with a colon, so the key is followed by a bare
    // colon for the empty password. A key "abc" becomes "abc:" and is sent as "YWJjOg==".
    request.setHeader("Authorization", "Basic " + (writeToken() + QLatin1Char(':')).toUtf8().toBase64());
    request.body = QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact);
    return request;
}

QString VeskSegmentClient::connectionText() const
{
    if (!isReachable())
        return QStringLiteral("None");
    const NetworkReachability* network = NetworkReachability::sharedIfMade();
    if (network && network->isEthernet())
        return QStringLiteral("Ethernet");
    // Also the answer when there is no reachability object to ask, so it means "reachable and not
    // known to be Ethernet".
    return QStringLiteral("WiFi");
}

void VeskSegmentClient::enqueue(Outgoing outgoing)
{
    bool queued = false;
    {
        QMutexLocker locker(&m_lock);
        if (!m_shutDown) {
            // Pushes a copy, not a move, since the event is still read below when the client turns
            // out to be shut down.
            m_queue.push_back(outgoing);
            queued = true;
        }
    }
    // A client that was shut down keeps new events for later.
    if (!queued && outgoing.kind == Kind::Track && outgoing.event)
        saveUnsentEvent(*outgoing.event);
    sendNext();
}

void VeskSegmentClient::sendNext()
{
    // Keeps the client alive until the completion has run. It is declared before the locker so
    // that the mutex is unlocked before this reference is given up.
    const std::shared_ptr<VeskSegmentClient> self = shared_from_this();
    QMutexLocker locker(&m_lock);
    // Starting a task sets m_running and ends the loop, so it goes round again only past stored
    // events that are skipped.
    while (!m_running && !m_queue.empty()) {
        Outgoing next = std::move(m_queue.front());
        m_queue.pop_front();
        // Network or account may have changed since the event was queued. New events are not
        // checked again: if their request fails, trackFinished stores them.
        if (next.fromStore &&
            (!isReachable() || !VeskAccountController::sharedController().hasValidAccount())) {
            // Stays in the store for the next time the network comes back.
            resendItemsDone(1);
            continue;
        }
        // The session only queues the task to its thread; the completion takes
        // this lock, so it cannot run before the task id is kept.
        m_running = URLSession::shared().dataTask(
            next.request, [self, next](QByteArray body, std::optional<HttpResponse> response,
                                       std::optional<PlatformError> error) {
                self->finished(next, body, response, error);
            });
    }
}

void VeskSegmentClient::finished(const Outgoing& outgoing, const QByteArray& body,
                                 const std::optional<HttpResponse>& response,
                                 const std::optional<PlatformError>& error)
{
    // A transport error takes precedence over the status. Otherwise 204 counts as success, while
    // 304 or 500 becomes a failure, as does a completion with neither response nor error.
    std::optional<PlatformError> failure = error;
    if (!failure && response && (response->statusCode < 200 || response->statusCode >= 300))
        failure = statusFailure(*response, body);
    if (!failure && !response)
        failure = PlatformError{PlatformError::UrlDomain, PlatformError::UrlBadServerResponse, {}, {}};
    const bool cancelled = failure && failure->domain == PlatformError::UrlDomain &&
                           failure->code == PlatformError::UrlCancelled;
    // Silences the error report and log only. trackFinished still gets the failure, so a cancelled
    // or ignored error does not lose the event.
    const bool reportFailure = failure && !cancelled && !ignoreErrors();

    switch (outgoing.kind) {
    case Kind::Track:
        trackFinished(outgoing, !body.isEmpty(), failure);
        if (reportFailure) {
            VSKError::errorWithError(failure, outgoing.request, locationHere(__func__, __LINE__));
            Log::info(QStringLiteral(
                          "[analytics]KivraConstants.Track event: %1 failed with error: %2 isReachable: %3")
                          .arg(outgoing.event->eventId(), errorText(*failure))
                          .arg(isReachable() ? 1 : 0));
        }
        break;
    case Kind::Alias:
        if (!failure) {
            Log::info(body.isEmpty()
                          ? QStringLiteral("[analytics] Identify anonymous user succeeded.")
                          : QStringLiteral("[analytics] Identify anonymous user succeeded with response: %1")
                                .arg(QString::fromUtf8(body)));
        } else if (reportFailure) {
            VSKError::errorWithError(failure, outgoing.request, locationHere(__func__, __LINE__));
            Log::info(QStringLiteral("[analytics] Identify anonymous user failed with error: %1")
                          .arg(errorText(*failure)));
        }
        break;
    case Kind::Identify:
        if (!failure) {
            Log::info(QStringLiteral("[analytics] Identify event succeeded."));
        } else if (reportFailure) {
            VSKError::errorWithError(failure, outgoing.request, locationHere(__func__, __LINE__));
            Log::info(QStringLiteral("[analytics] Identify event failed with error: %1 isReachable: %2")
                          .arg(errorText(*failure))
                          .arg(isReachable() ? 1 : 0));
        }
        break;
    }

    {
        QMutexLocker locker(&m_lock);
        // Cleared only after the result is handled. Until then a sendNext() from another thread
        // starts nothing, which keeps the requests in order.
        m_running.reset();
    }
    sendNext();
}

void VeskSegmentClient::trackFinished(const Outgoing& outgoing, bool hasBody,
                                      const std::optional<PlatformError>& failure)
{
    const VeskSegmentEvent& event = *outgoing.event;
    if (!failure) {
        Log::info(
            hasBody
                ? QStringLiteral("[analytics]KivraConstants.Track event succeeded.")
                : QStringLiteral("[analytics]KivraConstants.Track event succeeded: %1").arg(event.eventId()));
        if (outgoing.fromStore) {
            // Removed from the store before the claim can be given up, so the next walk does not
            // read an event that was already delivered.
            removeUnsetEvent(event);
            QMutexLocker locker(&m_lock);
            resendItemsDone(1);
        }
        return;
    }
    if (!outgoing.fromStore) {
        saveUnsentEvent(event);
        return;
    }
    // A stored event that failed again keeps its place in the store.
    QMutexLocker locker(&m_lock);
    resendItemsDone(1);
}

void VeskSegmentClient::resendItemsDone(int count)
{
    // shutDown sets the count to 0 while a stored event may still be running. Its completion then
    // arrives here with 0 - 1, which the clamp keeps at 0 so that later counts stay right.
    m_resendsPending = std::max(0, m_resendsPending - count);
    if (m_resendsPending == 0)
        releaseResend(this);
}
