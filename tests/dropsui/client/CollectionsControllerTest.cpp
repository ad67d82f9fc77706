// The collections store against the local service: the fetched list sorted by
// name, deletion, and the push events that keep it current.
#include "dropsui/client/DropsListServiceFixture.h"

#include "support/LogCapture.h"

#include "platform/Dispatch.h"

using namespace DropsListTestSupport;

namespace {
// Counts the store's update notifications and notes whether they came on the main thread. The
// tests send a push and then wait for the count to reach the next number, which marks the event as
// handled.
class CollectionsControllerTest : public DropsListServiceFixture
{
protected:
    void SetUp() override
    {
        DropsListServiceFixture::SetUp();
        // The handler captures this fixture, so the token has to be given back in TearDown(),
        // before the fixture is destroyed.
        m_token = NotificationCenter::defaultCenter().addObserver(
            CollectionsController::DidUpdateCollectionsNotification, [this](const Notification&) {
                ++updates;
                // With &= the flag stays false for the rest of the test once a single notification
                // has come on another thread.
                updatesOnMain &= Dispatch::isMainThread();
            });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_token);
        DropsListServiceFixture::TearDown();
    }

    // Talks to the service directly and goes past the store, which learns of the collection from a
    // later fetch or push. Dividing the status by 100 accepts any success code: 200 and 201 both
    // give 2.
    QJsonObject createCollection(const QString& name)
    {
        const auto answer = asUser("POST", "/api/v4/collections", {{"name", name}});
        EXPECT_EQ(answer.status / 100, 2) << answer.body.constData();
        return answer.json().object();
    }
    // Tells whether the completion ran within 20 seconds, not whether the service answered well: a
    // failed fetch completes too.
    bool fetch()
    {
        bool done = false;
        CollectionsController::shared().fetchCollectionsWithCompletion([&] { done = true; });
        return QTest::qWaitFor([&] { return done; }, 20000);
    }
    static QStringList names()
    {
        QStringList names;
        for (const VSKDropRef& collection : CollectionsController::shared().collections())
            names << collection->name();
        return names;
    }

    int updates = 0;
    bool updatesOnMain = true;

private:
    NotificationCenter::Token m_token = 0;
};
} // namespace

TEST_F(CollectionsControllerTest, FetchSortsByNameAndAFailureKeepsTheList)
{
    // Mixed case and no order, so that sorting by plain character codes would show: it would give
    // Alpha, Work, beta, gamma, work.
    for (const char* name : {"beta", "Work", "Alpha", "work", "gamma"})
        createCollection(QString::fromUtf8(name));
    // Work and work compare equal: they keep the order the service gave.
    QStringList serviceOrder;
    // The order of the two equal names is taken from the service's own answer, so the expected
    // list is right whichever of them it gives first.
    for (const QJsonValue& value : asUser("GET", "/api/v4/collections").json().array()) {
        const QString name = value.toObject().value("name").toString();
        if (name.compare("work", Qt::CaseInsensitive) == 0)
            serviceOrder << name;
    }

    ASSERT_TRUE(fetch());
    EXPECT_EQ(names(), QStringList({"Alpha", "beta", "gamma"}) + serviceOrder);
    EXPECT_EQ(updates, 0); // a fetch announces nothing

    failNext("/api/v4/collections", 500);
    int completions = 0;
    bool onMain = false;
    CollectionsController::shared().fetchCollectionsWithCompletion([&] {
        ++completions;
        onMain = Dispatch::isMainThread();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, 20000));
    // Gives a second call of the completion time to show up. Without the wait, the count of 1
    // would prove no more than that it ran at least once.
    QTest::qWait(100);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(names().size(), 5);
}

TEST_F(CollectionsControllerTest, PushedCollectionsAreAddedChangedAndRemoved)
{
    ASSERT_TRUE(startPush());
    createCollection("Mid");
    ASSERT_TRUE(fetch());

    // Created after the fetch, so the store can learn of it only through the push.
    const QJsonObject early = createCollection("Early");
    ASSERT_EQ(push("collection_new", early), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 1; }, 10000));
    EXPECT_EQ(names(), QStringList({"Early", "Mid"}));

    // Known already: nothing added, the list is announced all the same.
    ASSERT_EQ(push("collection_new", early), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 2; }, 10000));
    EXPECT_EQ(names().size(), 2);

    // Renamed with a drop added: the new name and the page of drops arrive.
    const QString id = early.value("id").toString();
    const QString slug = seedDrop({{"name", "inside.png"}});
    ASSERT_EQ(asUser("PUT", "/api/v4/collections/" + id, {{"name", "Zulu"}}).status, 200);
    ASSERT_EQ(asUser("POST", "/api/v4/collection_items", {{"collection_id", id}, {"item_id", slug}}).status,
              200);
    // Read back after both changes, so the pushed body holds the new name and the drop together.
    // The rename also moves the entry: Early stood before Mid, Zulu stands after it and is
    // therefore the last one below.
    const QJsonObject renamed = asUser("GET", "/api/v4/collections/" + id).json().object();
    ASSERT_EQ(push("collection_update", renamed), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 3; }, 10000));
    EXPECT_EQ(names(), QStringList({"Mid", "Zulu"}));
    EXPECT_EQ(slugsOf(CollectionsController::shared().collections().last()->dropsInCollection()),
              QStringList({slug}));

    // Events for collections the store does not hold change nothing.
    TestHttp::send("DELETE", hook("/__test/requests"));
    const QJsonObject stranger{{"id", "nope"}, {"name", "Stranger"}, {"items_count", 0}};
    ASSERT_EQ(push("collection_update", stranger), 1);
    ASSERT_EQ(push("collection_delete", stranger), 1);
    // No event marks that nothing happened, so a fixed wait gives a wrong fourth update time to
    // arrive.
    QTest::qWait(300);
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(recorded("/api/v4/collections/nope").size(), 0);

    ASSERT_EQ(push("collection_delete", renamed), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 4; }, 10000));
    EXPECT_EQ(names(), QStringList({"Mid"}));
    EXPECT_TRUE(updatesOnMain);
}

TEST_F(CollectionsControllerTest, PushedDropReplacesItsEntryInEveryCollection)
{
    ASSERT_TRUE(startPush());
    const QString slug = seedDrop({{"name", "shared.png"}});
    for (const char* name : {"One", "Two", "Three"}) {
        const QString id = createCollection(QString::fromUtf8(name)).value("id").toString();
        // Three is left without the drop, so the update also has to pass over a collection that
        // does not hold it. Sorted by name the list is One, Three, Two, hence the indexes 0 and 2
        // further down.
        if (QLatin1String(name) != QLatin1String("Three"))
            asUser("POST", "/api/v4/collection_items", {{"collection_id", id}, {"item_id", slug}});
    }
    ASSERT_TRUE(fetch());
    ASSERT_EQ(names(), QStringList({"One", "Three", "Two"}));

    ASSERT_EQ(asUser("PUT", "/api/v4/items/" + slug, {{"name", "renamed.png"}}).status, 200);
    ASSERT_EQ(push("item_update", itemJson(slug)), 1);
    // Two updates are expected, matching the two collections that hold the drop; the short wait
    // that follows would let a third one show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 2; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(updates, 2);
    const auto collections = CollectionsController::shared().collections();
    // value(0) gives a null reference for an empty list where at(0) would stop the program, so a
    // lost drop fails the check below instead.
    const VSKDropRef inOne = collections.at(0)->dropsInCollection().value(0);
    const VSKDropRef inTwo = collections.at(2)->dropsInCollection().value(0);
    ASSERT_TRUE(inOne);
    EXPECT_EQ(inOne, inTwo);
    EXPECT_EQ(inOne->name(), "renamed.png");
}

TEST_F(CollectionsControllerTest, DeletionIsLoggedAndLeftToThePushChannel)
{
    const QString id = createCollection("Doomed").value("id").toString();
    ASSERT_TRUE(fetch());
    // Capturing has to begin before the deletion is asked for, or its log line could be missed.
    LogCapture log;
    CollectionsController::shared().deleteCollection(id);
    // The log line marks that the service has answered. Checking the names before that would prove
    // nothing; after it, the entry still being there shows that the answer itself does not remove
    // it, and this test sends no push.
    EXPECT_TRUE(log.waitFor("Collection deleted: " + id + " 1 error: ", 20000));
    EXPECT_EQ(names(), QStringList({"Doomed"}));
}
