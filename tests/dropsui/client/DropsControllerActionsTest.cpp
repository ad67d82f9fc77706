// Delete, favourite and rename against the local service: each shows at once
// and is rolled back when the service refuses.
#include "dropsui/client/DropsListServiceFixture.h"

using namespace DropsListTestSupport;

namespace {
// Runs the shared controller's delete, favourite and rename actions and checks each twice: right
// after the call, and again once the service has answered. SetUp puts three drops in the drops
// list and keeps the one named report.png, so the tests can watch that object change and change
// back. A refusal is arranged with failNext before the action it should hit. The waits then poll
// the drop, the lists or the service until the outcome shows.
class DropsControllerActionsTest : public DropsListServiceFixture
{
protected:
    void SetUp() override
    {
        DropsListServiceFixture::SetUp();
        seedDrops({{"count", 2}, {"name", "Shot.png"}});
        report = seedDrop({{"name", "report.png"}});
        // Seeding has to come before this fetch, which is what brings the drops into the lists.
        // Two shots and the report make three rows, the base for the later counts: 2 after a
        // delete, 3 after a rollback.
        ASSERT_TRUE(fetchFirstPage(DropsController::shared()));
        ASSERT_TRUE(fetchFirstPage(FavoritesController::shared()));
        drop = dropsList().dropForIdentifier(report);
        // A fatal failure in SetUp keeps the test body from running, so the tests use drop without
        // checking it.
        ASSERT_TRUE(drop);
    }
    void TearDown() override
    {
        // Alert windows belong to the application and would outlast the test; one left open would
        // turn up in the next test's takeAlerts.
        takeAlerts();
        DropsListServiceFixture::TearDown();
    }

    // The slug leaves deletingSlugs after a refusal as well as after a success, so true means only
    // that the request has ended. Callers must check the outcome themselves.
    bool waitForDeletion(const QString& slug)
    {
        return QTest::qWaitFor([&] { return !DropsController::shared().deletingSlugs().contains(slug); },
                               20000);
    }

    QString report;
    VSKDropRef drop;
};
} // namespace

TEST_F(DropsControllerActionsTest, DeleteRemovesAtOnceAndSendsOneRequest)
{
    DropsController& controller = DropsController::shared();
    // Set only on this side, without asking the service, so that the delete has a favourites row
    // to remove too.
    drop->setIsFavorite(true);
    favoritesList().addDrop(drop);

    controller.deleteDrop(drop);
    // The row is gone before the service has answered.
    EXPECT_TRUE(drop->trash());
    EXPECT_EQ(dropsList().indexForDrop(drop), VeskDropsCollection::NotFound);
    EXPECT_TRUE(controller.deletingSlugs().contains(report));
    controller.deleteDrop(drop); // already on its way

    ASSERT_TRUE(waitForDeletion(report));
    // Two calls, one request: the second deleteDrop came while the slug was still in
    // deletingSlugs.
    EXPECT_EQ(recorded("/api/v4/items/" + report, "DELETE").size(), 1);
    EXPECT_EQ(asUser("GET", "/api/v4/items/" + report).status, 404);
    EXPECT_EQ(dropsList().count(), 2);
    EXPECT_EQ(favoritesList().indexForDrop(drop), VeskDropsCollection::NotFound);
    EXPECT_TRUE(takeAlerts().isEmpty());
}

TEST_F(DropsControllerActionsTest, RefusedDeleteBringsTheDropBack)
{
    failNext("/api/v4/items/" + report, 500);
    DropsController::shared().deleteDrop(drop);
    EXPECT_EQ(dropsList().indexForDrop(drop), VeskDropsCollection::NotFound);

    ASSERT_TRUE(waitForDeletion(report));
    EXPECT_NE(dropsList().indexForDrop(drop), VeskDropsCollection::NotFound);
    EXPECT_FALSE(drop->trash());
    EXPECT_EQ(dropsList().count(), 3);
    QStringList alerts;
    // The alert may open after the slug has been released, hence a wait of its own. takeAlerts
    // closes what it reads, so the texts are stored inside the condition for the comparison below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(alerts = takeAlerts()).isEmpty(); }, 2000));
    EXPECT_EQ(alerts, QStringList({VeskDropsApiClientController::DeleteErrorTitle}));
}

TEST_F(DropsControllerActionsTest, FailedUploadWithoutSlugIsDeletedLocally)
{
    const auto failed = makeDrop(QString(), 0, "Recording.mp4", "0190a1b2-0000-7000-8000-000000000001");
    failed->setIsFailedUpload(true);
    ASSERT_TRUE(dropsList().addDrop(failed));

    DropsController::shared().deleteDrop(failed);
    EXPECT_EQ(dropsList().indexForDrop(failed), VeskDropsCollection::NotFound);
    // A request that should never be sent gives nothing to poll for, so a fixed wait leaves it
    // time to show up.
    QTest::qWait(100);
    // With no slug there is no item path to look up, so every DELETE in the service's log counts;
    // each comparison adds 0 or 1.
    int deletes = 0;
    for (const QJsonValue& request :
         TestHttp::get(hook("/__test/requests")).json().object().value("requests").toArray())
        deletes += request.toObject().value("method").toString() == "DELETE";
    EXPECT_EQ(deletes, 0);
}

TEST_F(DropsControllerActionsTest, FavouriteShowsAtOnceAndRollsBackWhenRefused)
{
    DropsController& controller = DropsController::shared();
    controller.toggleFavorite(drop);
    EXPECT_TRUE(drop->isFavorite());
    ASSERT_TRUE(QTest::qWaitFor([&] { return favoritesList().indexForDrop(drop) >= 0; }, 20000));
    EXPECT_TRUE(itemJson(report).value("favorite").toBool());

    // The drop is a favourite by now, so the next toggle clears the mark: true, then false at
    // once, then true again after the refusal.
    failNext("/api/v4/items/" + report + "/favorite", 500);
    controller.toggleFavorite(drop);
    EXPECT_FALSE(drop->isFavorite());
    ASSERT_TRUE(QTest::qWaitFor([&] { return drop->isFavorite(); }, 20000));
    EXPECT_NE(favoritesList().indexForDrop(drop), VeskDropsCollection::NotFound);
    EXPECT_TRUE(itemJson(report).value("favorite").toBool());
    QStringList alerts;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(alerts = takeAlerts()).isEmpty(); }, 2000));
    EXPECT_EQ(alerts, QStringList({VeskDropsApiClientController::FavoriteErrorTitle}));
}

TEST_F(DropsControllerActionsTest, RenameKeepsTheExtensionAndRollsBackWhenRefused)
{
    DropsController& controller = DropsController::shared();
    struct Case
    {
        const char* typed;
        const char* expected; // the name sent, or none when nothing is sent
    };
    // The cases share one drop and run in order: report.png, summary.png, notes.png,
    // photo.jpg.png. Only the drop's own extension counts as already typed, so photo.jpg still
    // gets .png, and the last case depends on the name the third one left.
    const Case cases[] = {
        {"summary", "summary.png"},
        {"notes.png", "notes.png"},
        {"photo.jpg", "photo.jpg.png"},
        {"photo.jpg.png", nullptr}, // the current name: nothing to do
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Empties the request log, so that the last case doesn't count the PUTs of the renames
        // before it.
        TestHttp::send("DELETE", hook("/__test/requests"));
        const QString before = drop->name();
        controller.renameDrop(drop, QString::fromUtf8(c.typed));
        if (!c.expected) {
            QTest::qWait(100);
            EXPECT_EQ(drop->name(), before);
            EXPECT_EQ(recorded("/api/v4/items/" + report, "PUT").size(), 0);
            continue;
        }
        EXPECT_EQ(drop->name(), QString::fromUtf8(c.expected));
        // Also holds back the next case until the service has stored this name.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return itemJson(report).value("name").toString() == c.expected; }, 20000));
    }

    // The cached file follows the name, and goes back with it.
    const QString cached = drop->prepareCacheURL().toLocalFile();
    ASSERT_FALSE(cached.isEmpty());
    // A real file is needed at the cache path, or there would be nothing to see moving.
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    const QString renamed = QFileInfo(cached).path() + "/refused.png";

    failNext("/api/v4/items/" + report, 500);
    controller.renameDrop(drop, "refused");
    EXPECT_EQ(drop->name(), "refused.png");
    EXPECT_TRUE(QFileInfo::exists(renamed));
    EXPECT_FALSE(QFileInfo::exists(cached));
    // The refused name is undone in full: photo.jpg.png becomes refused.png and then photo.jpg.png
    // again, on the drop and on disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drop->name() == "photo.jpg.png"; }, 20000));
    EXPECT_EQ(itemJson(report).value("name").toString(), "photo.jpg.png");
    EXPECT_TRUE(QFileInfo::exists(cached));
    EXPECT_FALSE(QFileInfo::exists(renamed));
}

TEST_F(DropsControllerActionsTest, EmptyNameIsRefusedWithOneAlert)
{
    DropsController& controller = DropsController::shared();
    controller.renameDrop(drop, QString());
    // The first alert is still held in delegate.shown, so this second refusal must not add
    // another.
    controller.renameDrop(drop, QString());
    EXPECT_EQ(delegate.alerts, QStringList({VeskDropsApiClientController::EmptyNameMessage}));
    EXPECT_TRUE(controller.emptyNameAlert());
    EXPECT_EQ(drop->name(), "report.png");

    // Once the sheet has ended, the next empty name alerts again.
    delegate.shown.clear();
    EXPECT_FALSE(controller.emptyNameAlert());
    controller.renameDrop(drop, QString());
    // Clearing shown leaves the recorded texts alone, so 2 is one alert from before the clearing
    // and one from after it.
    EXPECT_EQ(delegate.alerts.size(), 2);
    QTest::qWait(100);
    EXPECT_EQ(recorded("/api/v4/items/" + report, "PUT").size(), 0);
}
