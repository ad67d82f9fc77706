/*
 * Drives the push connection from the settings request to the handling of events. start asks for
 * the settings, handleSettings builds a connection from them and binds the events of one route
 * table, and handleEvent looks arriving events up in that same table. Recovery has two paths:
 * failed settings go through the restart timer to a new start, while a lost connection is asked to
 * connect again on the same object. Both wait while the network is unreachable, and
 * networkReachable picks them up. m_generation ties a settings answer to its start.
 */
#include "service/VeskPusherClient.h"

#include "drops/VSKDrop.h"
#include "drops/VeskDictionaryReader.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/SessionServices.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NetworkReachability.h"
#include "service/PusherConnection.h"
#include "service/VSKAPIClient.h"
#include "service/VSKAPIv5.h"
#include "service/VSKPlanAnswer.h"
#include "service/VeskAccountController.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QMutex>

#include <atomic>

namespace {
// Read whenever a delay is computed, so a change leaves timers that are already running as they
// are.
std::atomic<double> g_timeScale{1.0};

QMutex& reachabilityLock()
{
    static QMutex lock;
    return lock;
}
std::function<bool()>& reachabilityOverride()
{
    static std::function<bool()> reachable;
    return reachable;
}

// The fraction is cut off: 5000 ms at scale 0.01 becomes 50 ms, and 5 ms at 0.1 becomes 0.
std::chrono::milliseconds scaled(std::chrono::milliseconds delay)
{
    return std::chrono::milliseconds(qint64(double(delay.count()) * g_timeScale.load()));
}

bool isLocalHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// What a push event leads to.
enum class Handling
{
    Drop,               // a drop notification
    DropAfterFirstPage, // the first page of drops again, then a drop notification
    DeletedDrop,        // the first page again, the drop's files removed, then a drop notification
    Collection,         // a collection notification
    PostPayload,        // the notification with the payload
    PostNothing,        // the notification without an object
    UserUpdate,         // the account's confirmation, organisation and plan
};

struct EventRoute
{
    const char* event;
    Handling handling;
    // Null only for user_update, whose handling does not dereference it. A route with any other
    // handling except that one needs a name here.
    const QString* notification;
};

const EventRoute* routes(qsizetype* count)
{
    // Binding and lookup both walk this table, so one new row both subscribes to an event and
    // routes it. The rows hold addresses of the shared names, not copies; for names declared as
    // references, the address is that of the original.
    static const EventRoute table[] = {
        {"clear_cache", Handling::Drop, &VeskPusherClient::ClearCacheNotification},
        {"item_create", Handling::DropAfterFirstPage, &VeskPusherClient::DropCreatedNotification},
        {"item_update", Handling::Drop, &VeskPusherClient::DropUpdatedNotification},
        {"drop-file-update", Handling::Drop, &VeskPusherClient::DropFileUpdatedNotification},
        {"collection_delete", Handling::Collection, &VeskPusherClient::CollectionDeletedNotification},
        {"collection_update", Handling::Collection, &VeskPusherClient::CollectionUpdatedNotification},
        {"collection_new", Handling::Collection, &VeskPusherClient::CollectionCreatedNotification},
        {"item_delete", Handling::DeletedDrop, &VeskPusherClient::DropDeletedNotification},
        {"notification", Handling::PostPayload, &VeskPusherClient::RemoteUserNotification},
        {"achievement_update", Handling::PostPayload, &KivraNotificationNames::UserDidAchieveGreatThings},
        {"user_update", Handling::UserUpdate, nullptr},
        {"account-message", Handling::PostNothing, &VeskPusherClient::UserNotificationShouldBeShowed},
    };
    *count = qsizetype(std::size(table));
    return table;
}

const EventRoute* routeFor(const QString& event)
{
    qsizetype count = 0;
    const EventRoute* table = routes(&count);
    // The comparison is exact and case-sensitive, and the first match wins.
    for (qsizetype i = 0; i < count; ++i)
        if (event == QLatin1String(table[i].event))
            return &table[i];
    return nullptr;
}

QString describe(const std::optional<QVariantMap>& settings)
{
    if (!settings)
        return QStringLiteral("(null)");
    // The compact form keeps the settings on one log line.
    return QString::fromUtf8(QJsonDocument::fromVariant(*settings).toJson(QJsonDocument::Compact));
}

QString describe(const std::optional<PlatformError>& error)
{
    return error ? error->debugDescription() : QStringLiteral("(null)");
}

qint64 wholeNumber(const QVariant& value)
{
    return VeskDictionaryReader::integerValue(value);
}

// The plan facts of an organisation answer; a missing name or code gives an
// empty text. A recording limit, the offers or the named limits without a
// usable value are left out (one warning), so the plan keeps what it knew.
VeskAccountController::PlanDetails planOf(const QVariantMap& organization)
{
    using Reader = VeskDictionaryReader;
    VeskAccountController::PlanDetails plan;
    plan.planName = Reader::stringValue(organization.value(QStringLiteral("plan_name")));
    plan.planCode = Reader::stringValue(organization.value(QStringLiteral("plan_code")));
    // Any nonzero number means a trial, unlike "confirmed" in handleUserUpdate, where only 1
    // counts.
    plan.planTrial = wholeNumber(organization.value(QStringLiteral("plan_trial"))) != 0;
    plan.gifRecordingLimit = Reader::exactIntegerValue(
        Reader::vsk_nonNullValueForKeyPath(organization, QStringLiteral("limits.gif_length")));
    plan.recordingLimit = Reader::exactIntegerValue(
        Reader::vsk_nonNullValueForKeyPath(organization, QStringLiteral("limits.max_video_length")));
    const VSKPlanAnswer answer = VSKPlanAnswer::read(organization, VSKPlanAnswer::Limits::Expected);
    plan.items = answer.items();
    plan.limits = answer.limits();
    answer.logProblems(QStringLiteral("[pusher] organization answer"));
    return plan;
}
} // namespace

VeskPusherClient::VeskPusherClient(QObject* parent) : QObject(parent)
{
    // One timeout makes one start. If its settings fail too, restartConnection arms the timer
    // again.
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &VeskPusherClient::start);
    NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::NetworkReachable,
        [this](const Notification& notification) { networkReachable(notification); }, this,
        NotificationCenter::Delivery::Queued);
}

VeskPusherClient::~VeskPusherClient()
{
    // The observer goes first, so no notification can ask for a reconnect while the connection is
    // taken down. A settings answer still on its way is covered by the QPointer taken in start.
    NotificationCenter::defaultCenter().removeObserver(this);
    dropClient();
}

std::chrono::milliseconds VeskPusherClient::reconnectDelay()
{
    return scaled(std::chrono::seconds(5));
}

void VeskPusherClient::setTimeScaleForTesting(double scale)
{
    g_timeScale = scale;
}

bool VeskPusherClient::isNetworkReachable()
{
    {
        // The replacement function runs with this lock held, so it must not call
        // setReachabilityForTesting itself: the mutex is not recursive. The block ends before the
        // real checks, which run without the lock.
        QMutexLocker locker(&reachabilityLock());
        if (reachabilityOverride())
            return reachabilityOverride()();
    }
    // The REST host decides, because the WebSocket goes to that same host.
    if (isLocalHost(QUrl(VSKAPIv5::shared().baseURL()).host()))
        return true;
    const NetworkReachability* monitor = NetworkReachability::shared();
    if (!monitor)
        return true;
    return monitor->isReachable();
}

void VeskPusherClient::setReachabilityForTesting(std::function<bool()> reachable)
{
    QMutexLocker locker(&reachabilityLock());
    reachabilityOverride() = std::move(reachable);
}

QUrl VeskPusherClient::serviceAddressFor(const QUrl& restBase)
{
    QUrl address;
    // Both conditions are needed for "ws": plain http on localhost port 3000 gives ws on port
    // 3000, while plain http on another host still gives wss.
    const bool plain = restBase.scheme() == QLatin1String("http") && isLocalHost(restBase.host());
    address.setScheme(plain ? QStringLiteral("ws") : QStringLiteral("wss"));
    address.setHost(restBase.host());
    // Without an explicit port, port() is -1, which leaves the new address without one, so the
    // default of its scheme applies. Path and query of the REST address are not taken over.
    address.setPort(restBase.port());
    return address;
}

QString VeskPusherClient::socketId() const
{
    return m_client ? m_client->socketId() : QString();
}

void VeskPusherClient::start()
{
    if (!Dispatch::isMainThread()) {
        // Queued to this object's own thread, which has to be the main one. Qt drops the call if
        // the object is destroyed before it runs.
        QMetaObject::invokeMethod(this, &VeskPusherClient::start, Qt::QueuedConnection);
        return;
    }
    Log::info(QStringLiteral("[pusher] start"));
    m_restartTimer.stop();
    // Both flags are set before the request goes out, so networkReachable does not begin a second
    // start while this one waits. A connection from an earlier start stays in place until usable
    // new settings arrive.
    m_started = true;
    m_fetchingSettings = true;
    // A start that makes the counter 1, followed by a stop that makes it 2, leaves an answer
    // carrying 1, which is then ignored.
    const quint64 generation = ++m_generation;
    const QPointer<VeskPusherClient> self(this);
    VSKAPIv5::shared().getPusherSettingsWithCompletion(
        [self, generation](std::optional<QVariantMap> settings, std::optional<PlatformError> error) {
            // The client is destroyed on the main thread, so checking the pointer and the counter
            // there rules out the client going away between the check and the use.
            Dispatch::onMainThread(
                [self, generation, settings = std::move(settings), error = std::move(error)] {
                    // An answer for a start that a stop or a newer start replaced
                    // must not connect.
                    if (!self || self->m_generation != generation)
                        return;
                    // Cleared before the answer is handled, so that after a failure
                    // networkReachable sees no request under way and may start again.
                    self->m_fetchingSettings = false;
                    self->handleSettings(settings, error);
                });
        });
}

void VeskPusherClient::stop()
{
    if (!Dispatch::isMainThread()) {
        QMetaObject::invokeMethod(this, &VeskPusherClient::stop, Qt::QueuedConnection);
        return;
    }
    Log::info(QStringLiteral("[pusher] stop"));
    m_restartTimer.stop();
    // This is what cancels a request in flight: its answer carries an older number.
    ++m_generation;
    // Keeps networkReachable from starting a client that was stopped.
    m_started = false;
    m_fetchingSettings = false;
    dropClient();
}

void VeskPusherClient::dropClient()
{
    if (PusherConnection* connection = m_client) {
        // Cleared before the connection is closed, so code reached from the steps below already
        // finds no client.
        m_client = nullptr;
        // The signals are cut before disconnecting; otherwise this deliberate close could arrive
        // as a lost connection and set off a reconnect.
        connection->disconnect(this);
        connection->disconnectFromService();
        // Deferred, so the object stays valid until control returns to the event loop, even when
        // this call came from one of its own signals. Being a child of the client, it also goes
        // when the client is destroyed first.
        connection->deleteLater();
    }
}

void VeskPusherClient::handleSettings(const std::optional<QVariantMap>& settings,
                                      const std::optional<PlatformError>& error)
{
    // Missing settings or a missing "pusher" entry give an empty map, so the check on key and
    // channel below covers these cases too.
    const QVariantMap pusher = settings ? settings->value(QStringLiteral("pusher")).toMap() : QVariantMap();
    const QString appKey = VeskDictionaryReader::stringValue(pusher.value(QStringLiteral("app_key")));
    const QString channel = VeskDictionaryReader::stringValue(pusher.value(QStringLiteral("channel")));
    if (error || appKey.isEmpty() || channel.isEmpty()) {
        Log::error(QStringLiteral("[pusher] error fetching pusher connection info: %1 - %2")
                       .arg(describe(settings), describe(error)));
        restartConnection();
        return;
    }

    // The settings can be dereferenced here: without them the app key would be empty and the
    // method would have returned.
    const auto features = VeskDictionaryReader::dictionaryValue(settings->value(QStringLiteral("features")));
    VeskPreferences::parseFeatureFlags(features);

    // A connection from an earlier start gives way to the new one.
    dropClient();
    auto* connection =
        new PusherConnection(appKey, serviceAddressFor(QUrl(VSKAPIv5::shared().baseURL())), this);
    // Starts from the connection's own defaults. Only the reconnect delay is replaced; the other
    // three are scaled, so at scale 1.0 they keep their values.
    PusherConnection::Timing timing;
    timing.reconnectDelay = reconnectDelay();
    timing.activityTimeout = scaled(timing.activityTimeout);
    timing.authRetryDelay = scaled(timing.authRetryDelay);
    timing.authRetryMaximum = scaled(timing.authRetryMaximum);
    connection->setTiming(timing);
    // Strict mode turns a malformed address into an invalid QUrl instead of repairing it.
    connection->setAuthorizationURL(
        QUrl(VeskDictionaryReader::stringValue(pusher.value(QStringLiteral("auth_url"))), QUrl::StrictMode));
    // Must be set before bindEventsForChannel, which binds on m_client and returns without binding
    // when there is none.
    m_client = connection;
    connect(connection, &PusherConnection::connected, this, &VeskPusherClient::connectionDidConnect);
    connect(connection, &PusherConnection::disconnected, this, &VeskPusherClient::connectionDidDisconnect);
    connect(connection, &PusherConnection::failed, this, &VeskPusherClient::connectionDidFail);

    // Signals, channel and events are all in place before connectToService, so an early result or
    // event finds its receiver.
    connection->subscribe(channel);
    bindEventsForChannel(channel);
    Log::info(QStringLiteral("[pusher] start - connect"));
    connection->connectToService();
}

void VeskPusherClient::restartConnection()
{
    Log::info(QStringLiteral("[pusher] restartConnection"));
    // Offline, no timer is armed. m_started stays true, and networkReachable makes the next start.
    if (!isNetworkReachable())
        return;
    Log::info(QStringLiteral(
        "[pusher] restartConnection - network currentlyReachable - trying to start connection after 5s"));
    // Starting a running QTimer restarts it, so repeated failures leave one pending start, not
    // several.
    m_restartTimer.start(reconnectDelay());
}

void VeskPusherClient::bindEventsForChannel(const QString& channel)
{
    if (!m_client)
        return;
    qsizetype count = 0;
    const EventRoute* table = routes(&count);
    for (qsizetype i = 0; i < count; ++i) {
        // The callback passes the event name on, and handleEvent finds the route again by that
        // name.
        m_client->bind(channel, QLatin1String(table[i].event),
                       [this](const QString& event, const QVariantMap& data) { handleEvent(event, data); });
    }
}

void VeskPusherClient::handleEvent(const QString& event, const QVariantMap& data)
{
    const EventRoute* route = routeFor(event);
    if (!route)
        return;
    auto& center = NotificationCenter::defaultCenter();
    // No default case, so a compiler can warn when a new Handling value is left out.
    switch (route->handling) {
    case Handling::Drop:
        sendDropNotification(*route->notification, event, data);
        break;
    case Handling::DropAfterFirstPage:
    case Handling::DeletedDrop:
        // Both kinds run the same steps here. The removal of a deleted drop's files is decided in
        // sendDropNotification by the event name "item_delete", not by the Handling value, so
        // renaming the event means changing it there too.
        VSKAPIv5::shared().cachePage1Drops();
        sendDropNotification(*route->notification, event, data);
        break;
    case Handling::Collection:
        sendCollectionNotification(*route->notification, event, data);
        break;
    case Handling::PostPayload:
        center.postOnMainThread(*route->notification, data);
        break;
    case Handling::PostNothing:
        center.postOnMainThread(*route->notification);
        break;
    case Handling::UserUpdate:
        handleUserUpdate(data);
        break;
    }
}

void VeskPusherClient::sendDropNotification(const QString& notificationName, const QString& pusherEventName,
                                            const QVariantMap& event)
{
    // The arguments are captured by value because the work may run after this call has returned. A
    // deletion whose drop has no folder id is still announced, but removes no files.
    Dispatch::onMainThread([notificationName, pusherEventName, event] {
        const VSKDropRef drop = VSKDrop::initWithDictionary(event);
        Log::info(QStringLiteral("[pusher] event: %1 drop.name: %2").arg(pusherEventName, drop->name()));
        // The drop's cached file and recording go before anyone hears of the
        // deletion.
        if (pusherEventName == QLatin1String("item_delete") && !drop->folderId().isEmpty())
            SessionServices::shared().removeCachedDropFiles(drop->folderId());
        NotificationCenter::defaultCenter().post(notificationName, QVariant::fromValue(drop));
    });
}

void VeskPusherClient::sendCollectionNotification(const QString& notificationName,
                                                  const QString& pusherEventName, const QVariantMap& event)
{
    Dispatch::onMainThread([notificationName, pusherEventName, event] {
        const VSKDropRef collection = VSKDrop::initWithDictionary(event);
        Log::info(QStringLiteral("[pusher] collection event: %1 drop.name: %2")
                      .arg(pusherEventName, collection->name()));
        // A collection travels as a VSKDrop. These setters replace what the general reading of the
        // payload gave, and come before the post so that observers see the finished object.
        collection->setIsCollection(true);
        collection->setSlug(VeskDictionaryReader::stringValue(event.value(QStringLiteral("id"))));
        collection->setNumberOfItems(
            VeskDictionaryReader::unsignedIntegerValue(event.value(QStringLiteral("items_count"))));
        NotificationCenter::defaultCenter().post(notificationName, QVariant::fromValue(collection));
    });
}

void VeskPusherClient::handleUserUpdate(const QVariantMap& payload)
{
    Log::info(QStringLiteral("[pusher] user_update received."));
    auto& accounts = VeskAccountController::sharedController();
    // The organisation answer below belongs to this account, whoever is
    // signed in when it arrives.
    const std::shared_ptr<VSKAccount> account = accounts.account();
    // Only the number 1 confirms the account; any other number marks it as unconfirmed.
    accounts.setAccountConfirmed(wholeNumber(payload.value(QStringLiteral("confirmed"))) == 1, account.get());

    const QVariant hashValue = payload.value(QStringLiteral("last_accessed_org_hashid"));
    const QString hashId = VeskDictionaryReader::stringValue(hashValue);
    // A null id counts as a switch even when no organisation is selected, so such an update
    // reloads the content. The same non-null id as before reloads nothing.
    if (hashId.isNull() || hashId != VeskPreferences::currentOrganizationId()) {
        Log::info(QStringLiteral("[pusher] user_update received. Switching to organization %1")
                      .arg(hashId.isNull() ? QStringLiteral("(null)") : hashId));
        // Stored before the reload is asked for, so the reload runs with the new organisation
        // selected.
        VeskPreferences::setCurrentOrganizationId(hashId.isNull() ? QString() : hashId);
        Dispatch::onMainThread([] { SessionServices::shared().reloadAllContent(); });
    }

    // Asked for even when the organisation stayed the same, since its plan may have changed. The
    // captured shared pointer keeps the account alive until the answer comes.
    VSKAPIv5::shared().getUserOrganizationWithOrgId(
        hashId, [account](std::optional<QVariantMap> organization, std::optional<PlatformError> error) {
            // A failed answer leaves the known plan untouched.
            if (error || !organization || !account)
                return;
            VeskAccountController::sharedController().updatePlan(planOf(*organization), account.get());
        });
}

void VeskPusherClient::connectionDidConnect(const QString& socketId)
{
    Log::info(QStringLiteral("[pusher] connectionDidConnect: %1").arg(socketId));
    // A later connection brings its own id, which replaces this one in the header.
    VSKAPIClient::sharedClient().setSocketIdHeader(socketId);
}

void VeskPusherClient::connectionDidDisconnect(const QString& error, bool willReconnect)
{
    Log::info(QStringLiteral("[pusher] disconnectedWithError: %1, will reconnect? %2")
                  .arg(error)
                  .arg(willReconnect ? 1 : 0));
    // With willReconnect set, the connection comes back by itself, and a request from here would
    // be a second one.
    if (!willReconnect)
        handleDisconnectionWithError(error);
}

void VeskPusherClient::connectionDidFail(const QString& error)
{
    Log::info(QStringLiteral("[pusher] connection failedWithError: %1").arg(error));
    handleDisconnectionWithError(error);
}

void VeskPusherClient::handleDisconnectionWithError(const QString& error)
{
    Q_UNUSED(error);
    Log::info(QStringLiteral("[pusher] handleDisconnectionWithError:"));
    // Nothing is scheduled while offline; m_client stays set, so networkReachable calls reconnect
    // later.
    if (isNetworkReachable()) {
        Log::info(QStringLiteral("[pusher] network reachable - reconnect"));
        reconnect();
    }
}

void VeskPusherClient::networkReachable(const Notification& notification)
{
    Q_UNUSED(notification);
    Log::info(QStringLiteral("[pusher] notification networkReachable:"));
    // An existing connection is reused without fetching settings again. Without one, a new start
    // is made only when no request is under way and no timer is armed, since either already leads
    // to the next step.
    if (m_client) {
        reconnect();
    } else if (m_started && !m_fetchingSettings && !m_restartTimer.isActive()) {
        // Settings failed while offline: nothing else would ever try again
        // in this session.
        start();
    }
}

void VeskPusherClient::reconnect()
{
    // After a stop there is no connection, so a late call does nothing beyond this log line.
    Log::info(QStringLiteral("[pusher] reconnect after delay"));
    if (m_client)
        m_client->connectAfter(reconnectDelay());
}
