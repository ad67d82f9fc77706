// The drops and favourites lists follow the push channel: drops created,
// changed and deleted elsewhere reach the lists over the local service's push
// channel.
#include "dropsui/client/DropsListServiceFixture.h"

using namespace DropsListTestSupport;

namespace {
// Checks how the shared drops and favourites lists react to events arriving on the user's push
// channel. SetUp connects the push client, seeds four drops of which one is a favourite, and
// fetches both lists. The tests usually change something at the service, publish the matching
// event through push, and poll until the lists have followed.
class DropsControllerPushTest : public DropsListServiceFixture
{
protected:
    void SetUp() override
    {
        DropsListServiceFixture::SetUp();
        // Returns true only once the service lists the user's channel on a connection, so the
        // tests can expect push to report 1 delivery.
        ASSERT_TRUE(startPush());
        seedDrops({{"count", 3}, {"name", "Shot.png"}, {"created_at", "2026-01-01T10:00:00.000Z"}});
        // An hour older than the three shots, so that row 0, which a test below marks as
        // favourite, should be a shot and not this drop.
        liked =
            seedDrop({{"name", "liked.png"}, {"favorite", true}, {"created_at", "2026-01-01T09:00:00.000Z"}});
        ASSERT_TRUE(fetchFirstPage(DropsController::shared()));
        ASSERT_TRUE(fetchFirstPage(FavoritesController::shared()));
        ASSERT_EQ(dropsList().count(), 4);
        ASSERT_EQ(favoritesList().count(), 1);
    }

    QString liked;
};
} // namespace

TEST_F(DropsControllerPushTest, CreatedDropAppearsAtTheTopOnce)
{
    const QString slug = seedDrop({{"name", "New.png"}});
    const QJsonObject item = itemJson(slug);
    ASSERT_EQ(push("item_create", item), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropsList().count() == 5; }, 10000));
    EXPECT_EQ(dropsList().dropAtRow(0)->slug(), slug);
    // The favourites list takes no created drops.
    EXPECT_EQ(favoritesList().count(), 1);

    // The same event again adds nothing.
    ASSERT_EQ(push("item_create", item), 1);
    QTest::qWait(200); // a second row would come now
    EXPECT_EQ(dropsList().count(), 5);
}

TEST_F(DropsControllerPushTest, FinishedRecordingReplacesItsLiveStream)
{
    // The stream is added to the list only and has a different slug from the recording; the two
    // names share just the part before the extension.
    const auto live = makeDrop("live-1", 0, "Meeting.m3u8");
    ASSERT_TRUE(dropsList().addDrop(live));
    const QString slug = seedDrop({{"name", "Meeting.mp4"}});
    ASSERT_EQ(push("item_create", itemJson(slug)), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropsList().dropForIdentifier(slug) != nullptr; }, 10000));
    // Checked without another wait: the stream's row must be gone by the time the recording is
    // found.
    EXPECT_FALSE(dropsList().dropForIdentifier("live-1"));
}

TEST_F(DropsControllerPushTest, UpdatedDropMergesAndMovesBetweenTheLists)
{
    const QString slug = dropsList().dropAtRow(0)->slug();
    // Keeps the object itself, so the comparison below shows that the update was merged into the
    // listed drop and did not replace it.
    const VSKDropRef held = dropsList().dropAtRow(0);

    // Renamed and marked as favourite elsewhere.
    ASSERT_EQ(asUser("PUT", "/api/v4/items/" + slug, {{"name", "Renamed.png"}}).status, 200);
    // This request toggles the mark: sent once it sets the favourite, and the same request further
    // down clears it.
    ASSERT_EQ(asUser("POST", "/api/v4/items/" + slug + "/favorite").status, 200);
    ASSERT_EQ(push("item_update", itemJson(slug)), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->name() == "Renamed.png"; }, 10000));
    EXPECT_EQ(dropsList().dropAtRow(0), held);
    ASSERT_TRUE(QTest::qWaitFor([&] { return favoritesList().dropForIdentifier(slug) != nullptr; }, 10000));
    EXPECT_EQ(favoritesList().count(), 2);

    // The mark cleared elsewhere takes it out of the favourites again.
    ASSERT_EQ(asUser("POST", "/api/v4/items/" + slug + "/favorite").status, 200);
    ASSERT_EQ(push("item_update", itemJson(slug)), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return favoritesList().dropForIdentifier(slug) == nullptr; }, 10000));
    EXPECT_EQ(favoritesList().count(), 1);
    // Losing the mark touches the favourites only; the drop keeps its row here.
    EXPECT_EQ(dropsList().count(), 4);

    // An update of a drop older than everything listed (a later page) is not
    // pulled into the list.
    const QString old = seedDrop({{"name", "Ancient.png"}, {"created_at", "2020-01-01T00:00:00.000Z"}});
    // The oldest listed drop dates from 2026 and this one from 2020, so it lies beyond the loaded
    // rows.
    ASSERT_EQ(push("item_update", itemJson(old)), 1);
    QTest::qWait(200); // it would be pulled in now
    EXPECT_FALSE(dropsList().dropForIdentifier(old));
}

TEST_F(DropsControllerPushTest, DeletedDropLeavesBothLists)
{
    // Must be read before the delete, because itemJson expects status 200 and a deleted item no
    // longer gives that.
    const QJsonObject item = itemJson(liked);
    // Integer division accepts any 2xx status, for example 204 / 100 = 2.
    ASSERT_EQ(asUser("DELETE", "/api/v4/items/" + liked, {{"permanent", true}}).status / 100, 2);
    ASSERT_EQ(push("item_delete", item), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dropsList().dropForIdentifier(liked); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !favoritesList().dropForIdentifier(liked); }, 10000));
    EXPECT_EQ(dropsList().count(), 3);
    EXPECT_EQ(favoritesList().count(), 0);
}

TEST_F(DropsControllerPushTest, DeletedCollectionLeavesTheDropsItHeld)
{
    const auto created = asUser("POST", "/api/v4/collections", {{"name", "Team"}}).json().object();
    const QString collection = created.value("id").toString();
    const QString slug = dropsList().dropAtRow(1)->slug();
    ASSERT_EQ(
        asUser("POST", "/api/v4/collection_items", {{"collection_id", collection}, {"item_id", slug}}).status,
        200);
    // The drop joined the collection after SetUp's fetch, so the list has to be loaded again to
    // learn of it.
    ASSERT_TRUE(fetchFirstPage(DropsController::shared()));
    const VSKDropRef held = dropsList().dropForIdentifier(slug);
    ASSERT_TRUE(held);
    // Without this check the wait for an empty list below could pass without the event doing
    // anything.
    ASSERT_EQ(slugsOf(held->collections()), QStringList({collection}));

    // Only the event is sent; the collection itself is not deleted at the service, so the change
    // must come from the push.
    ASSERT_EQ(push("collection_delete", created), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->collections().isEmpty(); }, 10000));
    EXPECT_EQ(dropsList().count(), 4);
}
