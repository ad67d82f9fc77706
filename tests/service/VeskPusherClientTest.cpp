// The push-channel client against the local service's push channel: events
// triggered through the service's hook, dropped connections, settings and
// authorisation failures, and the user_update handling.
#include "service/VeskPusherClient.h"
#include "drops/VSKDrop.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "service/APIServiceFixture.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>

namespace {
// What the push client asks of the interface, and the notifications it
// posts, in one journal so that their order shows.
class PushRecordingServices final : public ApplicationServices
{
public:
    // The title and description share one entry, split by a bar, so a test can look for the
    // "notice:" prefix without knowing the text.
    void notifyError(const QString& title, const QString& description) override
    {
        record(QStringLiteral("notice:") + title + QLatin1Char('|') + description);
    }
    void showModalAlert(const QString& message, const QString&) override
    {
        record(QStringLiteral("alert:") + message);
    }
    void signOut(const QString&) override { record(QStringLiteral("signOut")); }
    void showMainWindow() override {}
    void reloadAllContent() override
    {
        ++reloads;
        record(QStringLiteral("reload"));
    }
    // The id lands in the entry as received. For a deleted drop it is the uuid from the payload,
    // which the first test expects as "remove:u-item_delete".
    void removeCachedDropFiles(const QString& folderId) override
    {
        record(QStringLiteral("remove:") + folderId);
    }

    // Takes the lock itself, so callers must not hold it: QMutex is not recursive and a second
    // lock on the same thread would hang.
    void record(const QString& entry)
    {
        QMutexLocker locker(&lock);
        journal << entry;
    }
    // Hands out a copy made under the lock, so a test can search it while further entries are
    // being added.
    QStringList entries()
    {
        QMutexLocker locker(&lock);
        return journal;
    }
    // The prefix is escaped before it goes into the pattern, so dots, bars or brackets in it match
    // as plain characters. The caret ties the match to the start of the entry, and the order of
    // the journal is kept.
    QStringList entriesStartingWith(const QString& prefix)
    {
        return entries().filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
    }

    // Kept apart from the journal so that a test can set it back to 0 between rows and wait on it
    // without taking the lock.
    std::atomic_int reloads{0};

private:
    // Guards the journal and nothing else; the reload counter is atomic and does without it.
    QMutex lock;
    QStringList journal;
};

// One notification as its observer saw it. The thread has to be noted inside the callback, because
// afterwards nothing in the notification tells where it was delivered.
struct Posted
{
    QString name;
    QVariant object;
    bool onMainThread = false;
};

// Text that is not a JSON object gives an empty object instead of an error, so callers have to
// check the fields they read.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

// Runs a real client against the local service and watches it from three sides: the service's own
// list of connections, the notifications posted in this process, and the calls made on the
// application services. Time scale, reachability and the service's settings outlive a single test,
// so SetUp sets them and TearDown puts them back.
class VeskPusherClientTest : public APIServiceFixture
{
protected:
    // The base class comes first, because the hook addresses and the user id used below come from
    // it. The client is not made here: each test first arranges its settings and reachability and
    // then calls startClient().
    void SetUp() override
    {
        APIServiceFixture::SetUp();
        // An empty set of overrides brings the service back to its normal settings, whatever was
        // put there before.
        putSettings(QJsonObject());
        services = std::make_shared<PushRecordingServices>();
        ApplicationServices::install(services);
        // Five seconds become 50 ms.
        VeskPusherClient::setTimeScaleForTesting(0.01);
        // The hook reads the member at each call, so a test changes the answer by assigning to
        // reachable. It captures this and therefore has to be removed before the fixture goes
        // away.
        VeskPusherClient::setReachabilityForTesting([this] { return reachable.load(); });
        channel = QStringLiteral("private-user-") + userId;

        // Posts under a name that is not in this list go unseen, and the check that nothing else
        // was posted covers these names alone. A new notification of the client has to be added
        // here.
        const QStringList names = {VeskPusherClient::ClearCacheNotification,
                                   VeskPusherClient::DropCreatedNotification,
                                   VeskPusherClient::DropUpdatedNotification,
                                   VeskPusherClient::DropFileUpdatedNotification,
                                   VeskPusherClient::DropDeletedNotification,
                                   VeskPusherClient::CollectionDeletedNotification,
                                   VeskPusherClient::CollectionUpdatedNotification,
                                   VeskPusherClient::CollectionCreatedNotification,
                                   VeskPusherClient::RemoteUserNotification,
                                   KivraNotificationNames::UserDidAchieveGreatThings,
                                   VeskPusherClient::UserNotificationShouldBeShowed};
        for (const QString& name : names) {
            m_observers << NotificationCenter::defaultCenter().addObserver(
                name, [this](const Notification& n) {
                    // The journal entry is written before the post is counted. Once waitForPosts()
                    // returns, the entries for those posts are therefore in the journal, and the
                    // two locks are not held together.
                    services->record(QStringLiteral("post:") + n.name);
                    QMutexLocker locker(&m_postedLock);
                    m_posted.push_back({n.name, n.object,
                                        QThread::currentThread() == QCoreApplication::instance()->thread()});
                });
        }
    }

    // The client goes first, while the observers, the reachability hook and the REST client it may
    // still use exist. The base class goes last, because putSettings() needs the service's hook.
    void TearDown() override
    {
        pusher.reset();
        // Connections given up with deleteLater go now, before the REST client.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The callbacks capture this, so a post after the fixture is gone would reach a dead
        // object if they stayed registered.
        for (const auto token : m_observers)
            NotificationCenter::defaultCenter().removeObserver(token);
        VeskPusherClient::setReachabilityForTesting({});
        VeskPusherClient::setTimeScaleForTesting(1.0);
        putSettings(QJsonObject());
        APIServiceFixture::TearDown();
    }

    // Returns void because the fatal assertion needs it. A failure leaves this helper but not the
    // calling test, which runs on with the old settings.
    void putSettings(const QJsonObject& overrides)
    {
        ASSERT_EQ(TestHttp::send(QStringLiteral("PUT"), hook("/__test/settings"),
                                 QJsonDocument(overrides).toJson(QJsonDocument::Compact))
                      .status,
                  200);
    }

    // Returns at once, before the settings have been fetched; tests wait for a subscription or a
    // log line next. If a client already exists, the new one is built before the old one is
    // destroyed, so a test that wants a clean restart resets pusher first.
    VeskPusherClient& startClient()
    {
        pusher = std::make_unique<VeskPusherClient>();
        pusher->start();
        return *pusher;
    }

    // Asks the service afresh at each call. An answer without the list reads as no connections.
    QJsonArray connections()
    {
        return TestHttp::get(hook("/__test/push/connections")).json().object().value("connections").toArray();
    }

    // The service's record of the connection subscribed to the channel, other
    // than the one named; empty when there is none.
    QJsonObject subscribedConnection(const QString& name, const QString& otherThan = {})
    {
        // With the default empty otherThan no connection is passed over, since a socket id is not
        // empty. After a drop the old id is given, so that a record of the old connection cannot
        // be taken for the new one.
        for (const QJsonValue& value : connections()) {
            const QJsonObject connection = value.toObject();
            if (connection.value("socket_id").toString() != otherThan &&
                connection.value("channels").toArray().contains(QJsonValue(name)))
                return connection;
        }
        return {};
    }

    // Waits (pumping the main thread) for a subscription; answers its socket id.
    QString waitForSubscription(const QString& otherThan = {}, int timeoutMs = 10000)
    {
        QString socketId;
        // Each round fetches the list again, and between rounds qWaitFor runs the event loop,
        // which lets the client's own network traffic go on. After a time-out the answer is a null
        // string, so callers test for emptiness.
        const bool found = QTest::qWaitFor(
            [&] {
                socketId = subscribedConnection(channel, otherThan).value("socket_id").toString();
                return !socketId.isEmpty();
            },
            timeoutMs);
        return found ? socketId : QString();
    }

    // Answers how many connections the service delivered the event to. A missing count reads as 0,
    // and tests that expect exactly 1 also show that no second connection is subscribed.
    int trigger(const QString& event, const QJsonObject& data)
    {
        const QJsonObject body{{"channel", channel}, {"event", event}, {"data", data}};
        return TestHttp::postJson(hook("/__test/push"), QJsonDocument(body))
            .json()
            .object()
            .value("delivered")
            .toInt();
    }

    // Returns a copy under the lock, so indexes into it stay valid while more posts arrive.
    std::vector<Posted> posted()
    {
        QMutexLocker locker(&m_postedLock);
        return m_posted;
    }
    // Counts the posts since SetUp, not since the last call. Callers pass a running total, for
    // example the size before triggering plus 1.
    bool waitForPosts(size_t count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return posted().size() >= count; }, timeoutMs);
    }

    // How many requests to that path the service received.
    int requestCount(const QString& path, const QString& method = {})
    {
        return int(recorded(path, method).size());
    }

    // The test keeps its own share beside the installed one, so the journal can be read whatever
    // happens to the installation.
    std::shared_ptr<PushRecordingServices> services;
    std::unique_ptr<VeskPusherClient> pusher;
    std::atomic_bool reachable{true};
    // The channel that trigger() and waitForSubscription() work on. A test that signs in another
    // user has to change it, or both go on looking at the fixture's user.
    QString channel;

private:
    QList<NotificationCenter::Token> m_observers;
    QMutex m_postedLock;
    std::vector<Posted> m_posted;
};

// Goes through the events one by one on a single connection. Each row sends a payload of the kind
// it names, waits until the total of posts has grown by one, and checks the name, the thread and
// the object of that newest post.
TEST_F(VeskPusherClientTest, EachEventReachesItsNotificationOnTheMainThread)
{
    // Selects both the payload sent and the check made on the notification's object, so the two
    // switches below have to stay in step.
    enum class Object
    {
        Drop,
        Collection,
        Payload,
        None
    };
    struct Row
    {
        const char* event;
        QString notification; // empty: the event posts nothing
        Object object;
    };
    const Row rows[] = {
        {"clear_cache", VeskPusherClient::ClearCacheNotification, Object::Drop},
        {"item_create", VeskPusherClient::DropCreatedNotification, Object::Drop},
        {"item_update", VeskPusherClient::DropUpdatedNotification, Object::Drop},
        {"drop-file-update", VeskPusherClient::DropFileUpdatedNotification, Object::Drop},
        {"collection_delete", VeskPusherClient::CollectionDeletedNotification, Object::Collection},
        {"collection_update", VeskPusherClient::CollectionUpdatedNotification, Object::Collection},
        {"collection_new", VeskPusherClient::CollectionCreatedNotification, Object::Collection},
        {"item_delete", VeskPusherClient::DropDeletedNotification, Object::Drop},
        {"notification", VeskPusherClient::RemoteUserNotification, Object::Payload},
        {"achievement_update", KivraNotificationNames::UserDidAchieveGreatThings, Object::Payload},
        {"user_update", QString(), Object::None},
        {"account-message", VeskPusherClient::UserNotificationShouldBeShowed, Object::None},
    };

    LogCapture log;
    startClient();
    const QString socketId = waitForSubscription();
    ASSERT_FALSE(socketId.isEmpty());
    // The id the client holds must be the one the service lists, which ties the log line below to
    // this connection.
    EXPECT_EQ(pusher->socketId(), socketId);
    EXPECT_TRUE(log.has(QStringLiteral("[pusher] connectionDidConnect: ") + socketId, spdlog::level::info));

    // The running total of posts expected so far. Twelve rows, of which user_update posts nothing,
    // leave it at 11 after the loop.
    size_t expected = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        const QString event = QLatin1String(row.event);
        QJsonObject payload;
        switch (row.object) {
        case Object::Drop:
            payload = {{"name", event + ".png"}, {"slug", "s-" + event}, {"uuid", "u-" + event}};
            break;
        case Object::Collection:
            // A collection arrives with "id" and "items_count" where a drop has "slug" and "uuid".
            // The checks below expect the id to come back as the slug and the count as the number
            // of items.
            payload = {{"name", "Folder " + event}, {"id", "h" + event}, {"items_count", 3}};
            break;
        case Object::Payload:
            payload = {{"id", "n-" + event}, {"title", "Hello"}, {"count", 2}};
            break;
        case Object::None:
            // user_update names the organisation in use and confirms the account.
            payload = {{"confirmed", 1}, {"ignored", true}};
            if (event == QLatin1String("user_update")) {
                // The stored organisation and the one in the payload are made equal, so this event
                // must not lead to a switch; the reload counter staying at 0 confirms it.
                VeskPreferences::setCurrentOrganizationId(QStringLiteral("org-now"));
                payload.insert("last_accessed_org_hashid", "org-now");
            }
            break;
        }
        ASSERT_EQ(trigger(event, payload), 1);

        // With no post to wait for, the account's confirmation shows that the event was handled.
        // The continue skips the increment below, so account-message, the last row, is matched
        // with post 11 and not 12.
        if (row.notification.isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor(
                [] { return VeskAccountController::sharedController().accountConfirmed().value_or(false); },
                5000));
            EXPECT_TRUE(log.has(QStringLiteral("[pusher] user_update received."), spdlog::level::info));
            EXPECT_EQ(services->reloads.load(), 0);
            continue;
        }
        // The total is raised first and the newest post then read at total minus one: the first
        // row waits for 1 post and reads index 0. The fatal assertion keeps at() within range.
        ASSERT_TRUE(waitForPosts(++expected));
        const Posted post = posted().at(expected - 1);
        EXPECT_EQ(post.name, row.notification);
        EXPECT_TRUE(post.onMainThread);
        switch (row.object) {
        case Object::Drop: {
            const auto drop = post.object.value<VSKDropRef>();
            ASSERT_TRUE(drop);
            EXPECT_EQ(drop->name(), event + ".png");
            EXPECT_EQ(drop->slug(), "s-" + event);
            EXPECT_FALSE(drop->isCollection());
            // Both %1 take the same argument, so item_create gives "[pusher] event: item_create
            // drop.name: item_create.png".
            EXPECT_TRUE(log.has(QStringLiteral("[pusher] event: %1 drop.name: %1.png").arg(event),
                                spdlog::level::info));
            break;
        }
        case Object::Collection: {
            // Collections travel in the same reference type as drops, so isCollection() is what
            // tells them apart.
            const auto collection = post.object.value<VSKDropRef>();
            ASSERT_TRUE(collection);
            EXPECT_TRUE(collection->isCollection());
            EXPECT_EQ(collection->slug(), "h" + event);
            EXPECT_EQ(collection->numberOfItems(), 3u);
            EXPECT_TRUE(
                log.has(QStringLiteral("[pusher] collection event: %1 drop.name: Folder %1").arg(event),
                        spdlog::level::info));
            break;
        }
        case Object::Payload:
            EXPECT_EQ(post.object.toMap(), payload.toVariantMap());
            break;
        case Object::None:
            // The payload sent with account-message is not passed on: the object is an invalid
            // QVariant, not an empty map.
            EXPECT_FALSE(post.object.isValid());
            break;
        }
    }
    // One notification per event, and nothing else.
    QTest::qWait(100); // a further notification would come now
    EXPECT_EQ(posted().size(), expected);
    // Only a deleted drop has its files removed, and before anyone hears of it.
    const QStringList journal = services->entries();
    EXPECT_EQ(services->entriesStartingWith(QStringLiteral("remove:")),
              QStringList{QStringLiteral("remove:u-item_delete")});
    // The two entries must be neighbours, the removal at index i and the post at i + 1. The check
    // above has already shown that the removal is there, so a missing entry's index of -1 does not
    // confuse the sum.
    EXPECT_EQ(journal.indexOf(QStringLiteral("remove:u-item_delete")) + 1,
              journal.indexOf(QStringLiteral("post:") + VeskPusherClient::DropDeletedNotification));

    // The channel signature and the token never reach the log.
    const QJsonObject signature =
        object(TestHttp::send(QStringLiteral("POST"), hook("/api/v4/pusher/auth"),
                              QJsonDocument(QJsonObject{{"socket_id", socketId}, {"channel_name", channel}})
                                  .toJson(QJsonDocument::Compact),
                              accessToken.toUtf8())
                   .body);
    // The answer has the form key:signature, and only the part after the first colon is secret.
    // Signing the same socket id and channel again yields the same keyed hash that the client was
    // given.
    const QString secretPart = signature.value("auth").toString().section(QLatin1Char(':'), 1);
    // 64 characters are a SHA-256 hash in hexadecimal. The assertion also rules out an empty
    // string, which would be found in any log line.
    ASSERT_EQ(secretPart.size(), 64);
    EXPECT_FALSE(log.anyContains(secretPart));
    EXPECT_FALSE(log.anyContains(accessToken));
    // The first recorded request is the client's own, made before the subscription; the test's
    // request came after it.
    EXPECT_EQ(recorded("/api/v4/pusher/auth", "POST").first().toObject().value("status").toInt(), 200);
}

// The three drops hit the same client in turn, so the second and third also show that an earlier
// reconnection left it in working order.
TEST_F(VeskPusherClientTest, DroppedConnectionReconnectsAfterTheDelayAndSubscribesAgain)
{
    struct Row
    {
        const char* what;
        QJsonObject disconnect;
        // Expected in the log as 1 or 0 after "will reconnect?". It also decides whether the
        // client's own reconnect line may appear.
        bool libraryReconnects;
    };
    const Row rows[] = {
        {"cut without a close frame", {{"terminate", true}}, true},
        {"closed with reconnect code", {{"code", 4200}}, true},
        {"closed with refusal code", {{"code", 4009}}, false},
    };
    startClient();
    QString socketId = waitForSubscription();
    ASSERT_FALSE(socketId.isEmpty());

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new capture per row, so a line from an earlier drop cannot satisfy the checks for this
        // one.
        LogCapture log;
        QElapsedTimer clock;
        // Started before the service is told to disconnect, so the measured time includes the
        // whole delay. There is no upper bound, since a slow machine may take longer.
        clock.start();
        ASSERT_EQ(TestHttp::postJson(hook("/__test/push/disconnect-all"), QJsonDocument(row.disconnect))
                      .json()
                      .object()
                      .value("closed")
                      .toInt(),
                  1);
        const QString again = waitForSubscription(socketId);
        ASSERT_FALSE(again.isEmpty());
        // Not at once: after the reconnect delay.
        EXPECT_GE(clock.elapsed(), VeskPusherClient::reconnectDelay().count());
        // The new id becomes the one to pass over in the next row.
        socketId = again;

        // Fatal, because the next check takes the first matching line and would fail on an empty
        // list.
        ASSERT_TRUE(log.has(QStringLiteral("[pusher] disconnectedWithError: "), spdlog::level::info));
        EXPECT_EQ(
            log.startingWith(QStringLiteral("[pusher] disconnectedWithError: "))
                .first()
                .message.endsWith(QStringLiteral("will reconnect? %1").arg(row.libraryReconnects ? 1 : 0)),
            true);
        // Exactly one side reconnects: if the library does it, the client's own line must be
        // absent, and with code 4009 it must be there.
        EXPECT_EQ(log.has(QStringLiteral("[pusher] network reachable - reconnect"), spdlog::level::info),
                  !row.libraryReconnects);
        EXPECT_TRUE(log.has(QStringLiteral("[pusher] connectionDidConnect: ") + again, spdlog::level::info));

        const size_t before = posted().size();
        ASSERT_EQ(trigger(QStringLiteral("item_update"), {{"name", "after.png"}}), 1);
        ASSERT_TRUE(waitForPosts(before + 1));
        EXPECT_EQ(posted().back().name, VeskPusherClient::DropUpdatedNotification);
    }
    // After three drops one connection is left, so no earlier one was kept open beside its
    // successor.
    EXPECT_EQ(connections().size(), 1);
}

TEST_F(VeskPusherClientTest, OfflineItWaitsForTheReachabilityNotification)
{
    // This changes only the answer of the reachability hook; the sockets still work. The first
    // connection therefore succeeds, and the flag matters once the client has to decide about
    // reconnecting.
    reachable = false;
    LogCapture log;
    startClient();
    const QString first = waitForSubscription();
    ASSERT_FALSE(first.isEmpty());

    // A refusal the connection does not retry by itself.
    TestHttp::postJson(hook("/__test/push/disconnect-all"), QJsonDocument(QJsonObject{{"code", 4009}}));
    // Waits until the client has dealt with the loss. Otherwise the quiet time below could pass
    // before there was anything to retry.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return log.has(QStringLiteral("[pusher] handleDisconnectionWithError:"), spdlog::level::info);
        },
        5000));
    QTest::qWait(int(VeskPusherClient::reconnectDelay().count()) * 8); // past several reconnect delays
    EXPECT_TRUE(connections().isEmpty());
    EXPECT_FALSE(log.has(QStringLiteral("[pusher] network reachable - reconnect"), spdlog::level::info));

    // Set before the post, so that a handler which asks the hook gets true.
    reachable = true;
    NotificationCenter::defaultCenter().post(KivraNotificationNames::NetworkReachable);
    EXPECT_FALSE(waitForSubscription(first).isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("[pusher] notification networkReachable:"), spdlog::level::info));
}

TEST_F(VeskPusherClientTest, UnusableSettingsAreRetriedAfterTheDelayUntilStopped)
{
    // The "channel" entry is left out, unlike in the refused-authorisation test below, which gives
    // all three. Without it the client has nothing to subscribe to and treats the settings as
    // unusable.
    putSettings({{"pusher", QJsonObject{{"app_key", "devkey"},
                                        {"auth_url", api().toString() + "/api/v4/pusher/auth"}}}});
    LogCapture log;
    startClient();
    // Three requests are the first fetch and at least two retries, so the retry is shown to repeat
    // and not to happen just once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestCount("/api/v4/settings") >= 3; }, 5000));
    EXPECT_TRUE(
        log.has(QStringLiteral("[pusher] error fetching pusher connection info: {"), spdlog::level::err));
    // The text names the unscaled delay of 5 s, although under the test's time scale the wait
    // lasts 50 ms.
    EXPECT_TRUE(
        log.has(QStringLiteral("[pusher] restartConnection - network currentlyReachable - trying to start "
                               "connection after 5s"),
                spdlog::level::info));
    EXPECT_FALSE(log.has(QStringLiteral("[pusher] start - connect"), spdlog::level::info));

    pusher->stop();
    // Read after stop(), so requests made before it do not count against the limit below.
    const int atStop = requestCount("/api/v4/settings");
    QTest::qWait(int(VeskPusherClient::reconnectDelay().count()) * 6); // past several reconnect delays
    // At most the one already on its way when stop came.
    EXPECT_LE(requestCount("/api/v4/settings"), atStop + 1);
    EXPECT_TRUE(connections().isEmpty());
}

TEST_F(VeskPusherClientTest, SettingsThatFailedOfflineAreFetchedAgainWhenTheNetworkReturns)
{
    reachable = false;
    // A JSON null in place of the whole section, so no part of the connection information is
    // there.
    putSettings({{"pusher", QJsonValue::Null}});
    LogCapture log;
    startClient();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return log.has(QStringLiteral("[pusher] error fetching pusher connection info: "),
                           spdlog::level::err);
        },
        5000));
    QTest::qWait(int(VeskPusherClient::reconnectDelay().count()) * 6); // past several reconnect delays
    // Still the first request alone after six delays, about 300 ms: while the hook reports no
    // network, no timer fetches again.
    EXPECT_EQ(requestCount("/api/v4/settings"), 1);

    // Usable settings have to be in place before the post, because the notification is what sets
    // off the next fetch.
    putSettings(QJsonObject());
    reachable = true;
    NotificationCenter::defaultCenter().post(KivraNotificationNames::NetworkReachable);
    EXPECT_FALSE(waitForSubscription().isEmpty());
}

TEST_F(VeskPusherClientTest, StopBeforeTheSettingsArriveNeverConnects)
{
    LogCapture log;
    startClient();
    // Called before the event loop has run again, so the answer to the settings request cannot
    // have been handled yet.
    pusher->stop();
    // The answer did come, and was left alone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Waits for the service to have answered with 200. Without this the checks below would
            // also pass if no request had been sent.
            const QJsonArray requests = recorded("/api/v4/settings");
            return !requests.isEmpty() && requests.first().toObject().value("status").toInt() == 200;
        },
        5000));
    QTest::qWait(300); // a connection would start now
    EXPECT_FALSE(log.has(QStringLiteral("[pusher] start - connect"), spdlog::level::info));
    // No connection object has been made, which is stronger than finding no connection in the
    // service's list.
    EXPECT_EQ(pusher->client(), nullptr);
    EXPECT_TRUE(connections().isEmpty());
}

TEST_F(VeskPusherClientTest, FeatureFlagsOfTheSettingsReachTheSettingsStore)
{
    // With flags: stored and applied.
    putSettings({{"features", QJsonObject{{"feature_direct_link", false}, {"client_system_audio", false}}}});
    startClient();
    const QString first = waitForSubscription();
    ASSERT_FALSE(first.isEmpty());
    const auto flags = VeskPreferences::featureFlags();
    ASSERT_TRUE(flags.has_value());
    // Compared with QVariant(false) and not through toBool(), because a missing key would read as
    // false too.
    EXPECT_EQ(flags->value("feature_direct_link"), QVariant(false));
    EXPECT_EQ(flags->value("client_system_audio"), QVariant(false));
    EXPECT_FALSE(VeskPreferences::isCopyDirectLinkEnabled());
    EXPECT_FALSE(VeskPreferences::isSystemAudioFeatureEnabled());
    // The first client goes before the settings are cleared, so it can no longer write flags into
    // the emptied store.
    pusher.reset();

    // Without "features" the store is handed none: nothing is stored.
    TestEnvironment::resetSettings();
    putSettings({{"features", QJsonValue::Null}});
    startClient();
    // The subscription proves that the new settings were received and used, so missing flags are
    // not just late.
    ASSERT_FALSE(waitForSubscription(first).isEmpty());
    EXPECT_FALSE(VeskPreferences::featureFlags().has_value());
}

TEST_F(VeskPusherClientTest, RefusedAuthorisationIsLoggedAndTriedAgainOnlyWithBackOff)
{
    // A channel of another user: the settings are complete and the connection opens, but the
    // service will not sign the subscription.
    const QString foreign = QStringLiteral("private-user-999999");
    putSettings({{"pusher", QJsonObject{{"app_key", "devkey"},
                                        {"channel", foreign},
                                        {"auth_url", api().toString() + "/api/v4/pusher/auth"}}}});
    LogCapture log;
    startClient();
    const QString refusal =
        QStringLiteral("[pusher] subscription to %1 refused: authorisation refused with status 403")
            .arg(foreign);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.has(refusal, spdlog::level::err); }, 5000));

    // Retries at 50, 100, 200, 400 and 800 ms: a handful, not a storm.
    const auto retryDelays = [&] {
        // Takes what follows "trying again in " in each refusal line, oldest first. A line without
        // that phrase would give an empty entry and break the comparison.
        QStringList delays;
        for (const auto& line : log.startingWith(refusal))
            delays << line.message.section(QStringLiteral("trying again in "), 1);
        return delays;
    };
    // The fifth line appears after the first four waits, 50 + 100 + 200 + 400 = 750 ms, so 20
    // seconds leave plenty of room.
    ASSERT_TRUE(QTest::qWaitFor([&] { return retryDelays().size() >= 5; }, 20000));
    EXPECT_EQ(retryDelays().mid(0, 5), (QStringList{"50 ms", "100 ms", "200 ms", "400 ms", "800 ms"}));
    const int attempts = requestCount("/api/v4/pusher/auth", "POST");
    EXPECT_GE(attempts, 5);
    // The next attempts are due 800 ms and more later, so a slow run may add one or two to the
    // five.
    EXPECT_LE(attempts, 7);
    // The connection stays up, subscribed to nothing, and the user is not
    // bothered with a notice for it.
    const QJsonArray open = connections();
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open.first().toObject().value("channels").toArray().isEmpty());
    EXPECT_TRUE(services->entriesStartingWith(QStringLiteral("notice:")).isEmpty());
    EXPECT_FALSE(log.anyContains(accessToken));
}

TEST_F(VeskPusherClientTest, UserUpdateKeepsConfirmationOrganisationAndPlanCurrent)
{
    // A user working in team-a who also belongs to team-b.
    const QJsonObject user =
        TestHttp::postJson(
            hook("/__test/users"),
            QJsonDocument(QJsonObject{
                {"organizations", QJsonArray{QJsonObject{{"hashid", "team-a"}, {"plan_code", "pro"}},
                                             QJsonObject{{"hashid", "team-b"}, {"plan_code", "business"}}}},
                {"last_accessed_org_hashid", "team-a"}}))
            .json()
            .object();
    const QString id = QString::number(user.value("id").toInt());
    const QString token = user.value("access_token").toString();
    // The REST client must carry the new user's token before the push client starts, because the
    // settings and the channel signature are requested with it.
    client().setToken(token);
    channel = QStringLiteral("private-user-") + id;
    startClient();
    ASSERT_FALSE(waitForSubscription().isEmpty());

    using Plan = VeskAccountController::PlanDetails;
    struct Row
    {
        const char* what;
        QJsonObject payload;
        bool confirmed;
        bool reloads;
        QString organization;
        std::optional<Plan> plan;
    };
    // Each row starts in team-a. "confirmed" comes as 1, 0 and true, so numbers and booleans both
    // have to be understood. The last row names no organisation, which must clear the current one
    // and leave no plan.
    const Row rows[] = {
        {"the organisation in use",
         {{"confirmed", 1}, {"last_accessed_org_hashid", "team-a"}},
         true,
         false,
         "team-a",
         Plan{"Pro", "pro", false, 60, 3600}},
        {"another organisation",
         {{"confirmed", 0}, {"last_accessed_org_hashid", "team-b"}},
         false,
         true,
         "team-b",
         Plan{"Business", "business", false, 120, 14400}},
        {"no organisation", {{"confirmed", true}}, true, true, "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LogCapture log;
        // A fresh account per row has no confirmation yet, so the wait for a value below cannot be
        // met by the row before. The test keeps its share to check the account object as well as
        // the controller.
        auto account = std::make_shared<VSKAccount>(id, user.value("email").toString(), token, QString());
        VeskAccountController::sharedController().setAccount(account);
        VeskPreferences::setCurrentOrganizationId(QStringLiteral("team-a"));
        services->reloads = 0;

        ASSERT_EQ(trigger(QStringLiteral("user_update"), row.payload), 1);
        auto& accounts = VeskAccountController::sharedController();
        // Waits for a value to exist, not for it to be true, since the second row expects false.
        ASSERT_TRUE(QTest::qWaitFor([&] { return accounts.accountConfirmed().has_value(); }, 5000));
        EXPECT_EQ(*accounts.accountConfirmed(), row.confirmed);
        EXPECT_EQ(account->confirmed(), row.confirmed);
        EXPECT_EQ(VeskPreferences::currentOrganizationId(), row.organization);
        if (row.plan) {
            // The plan gets its own wait, because it may arrive later than the confirmation.
            ASSERT_TRUE(QTest::qWaitFor([&] { return accounts.plan().has_value(); }, 5000));
            const Plan plan = *accounts.plan();
            EXPECT_EQ(plan.planName, row.plan->planName);
            EXPECT_EQ(plan.planCode, row.plan->planCode);
            EXPECT_EQ(plan.planTrial, row.plan->planTrial);
            EXPECT_EQ(plan.gifRecordingLimit, row.plan->gifRecordingLimit);
            EXPECT_EQ(plan.recordingLimit, row.plan->recordingLimit);
            ASSERT_TRUE(account->plan());
            EXPECT_EQ(account->plan()->planCode(), row.plan->planCode);
        } else {
            QTest::qWait(200); // a plan would arrive now
            EXPECT_FALSE(accounts.plan().has_value());
        }
        if (row.reloads) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return services->reloads.load() > 0; }, 10000));
        }
        // An exact count: a switch reloads once, not twice, and staying in the same organisation
        // does not reload.
        EXPECT_EQ(services->reloads.load(), row.reloads ? 1 : 0);
        const QString switching = QStringLiteral("[pusher] user_update received. Switching to organization ");
        // The switch line must be present exactly when a reload is expected, and a cleared
        // organisation is written as "(null)" in it.
        EXPECT_EQ(
            log.has(switching + (row.organization.isEmpty() ? QStringLiteral("(null)") : row.organization),
                    spdlog::level::info),
            row.reloads);
    }
}

TEST_F(VeskPusherClientTest, PingsAndPongsGoBothWays)
{
    startClient();
    const QString socketId = waitForSubscription();
    ASSERT_FALSE(socketId.isEmpty());
    // Fetches the service's record of this very connection at each call. If the connection were
    // replaced, the result would be empty, its counters would read 0 and the waits below would
    // time out.
    auto mine = [&] {
        for (const QJsonValue& value : connections())
            if (value.toObject().value("socket_id").toString() == socketId)
                return value.toObject();
        return QJsonObject();
    };
    // Quiet for the (scaled) activity time-out: the client pings.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mine().value("pings_received").toInt() >= 1; }, 8000));
    // The service pings: the client answers.
    ASSERT_EQ(TestHttp::send(QStringLiteral("POST"), hook("/__test/push/ping"))
                  .json()
                  .object()
                  .value("pinged")
                  .toInt(),
              1);
    // Exactly one, since the service has pinged once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mine().value("pongs_received").toInt() == 1; }, 5000));
    // Still the same connection.
    EXPECT_EQ(pusher->socketId(), socketId);
}
