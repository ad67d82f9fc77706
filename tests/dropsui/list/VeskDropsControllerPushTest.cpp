// The rows of the drops and favourites lists follow the push channel of the
// local service; bad pushes change nothing.
#include "dropsui/list/DropsListControllerFixture.h"

#include "dropsui/client/FavoritesController.h"

using namespace DropsListTestSupport;

namespace {

// Two lists run side by side here, drops and favourites, and their rows are checked against pushed
// events. Each good case changes an item over the HTTP API, pushes that item's JSON and then polls
// the rows until they follow. The bad cases push or post malformed data, wait a fixed time and
// compare the rows with a snapshot. Both tests start from the four drops seeded in the setup, one
// of them a favourite.
class VeskDropsControllerPushTest : public DropsListControllerFixture
{
protected:
    void SetUp() override
    {
        DropsListControllerFixture::SetUp();
        ASSERT_TRUE(startPush());
        // The fixed dates set the order: three drops at 10:00 and the favourite an hour older, so
        // a drop created later lands above them and one from 2020 lies below.
        seedDrops({{"count", 3}, {"name", "Shot.png"}, {"created_at", "2026-01-01T10:00:00.000Z"}});
        liked =
            seedDrop({{"name", "liked.png"}, {"favorite", true}, {"created_at", "2026-01-01T09:00:00.000Z"}});
        showList();
        // Three plain drops plus the favourite, which the drops list shows too.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 4; }, 20000));
        // With the first fetch over, later row changes can be put down to the pushes.
        ASSERT_TRUE(waitIdle(DropsController::shared()));
        favorites = new VeskDropsController(VeskDropsListTypeFavorites, listWindow.get());
        favorites->resize(400, 400);
        favorites->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return favorites->numberOfRowsInTableView() == 1; }, 20000));
    }
    // Read from the model row by row, so the order counts as well as the content.
    QStringList favoriteRows() const
    {
        QStringList slugs;
        for (int row = 0; row < favorites->model()->rowCount(); ++row)
            slugs << favorites->model()->dropAtRow(row)->slug();
        return slugs;
    }

    QString liked;
    VeskDropsController* favorites = nullptr;
};

TEST_F(VeskDropsControllerPushTest, PushedChangesMoveRowsInAndOut)
{
    // Created elsewhere: a row at the top of the drops list only.
    const QString created = seedDrop({{"name", "New.png"}});
    ASSERT_EQ(push("item_create", itemJson(created)), 1);
    // value(0) yields an empty string for an empty list, so the poll can run at any moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowSlugs().value(0) == created; }, 10000));
    EXPECT_EQ(list->numberOfRowsInTableView(), 5);
    EXPECT_FALSE(favoriteRows().contains(created));

    // Favourited elsewhere: the favourites list gains the row, renamed in place.
    ASSERT_EQ(asUser("PUT", "/api/v4/items/" + created, {{"name", "Renamed.png"}}).status, 200);
    // This call toggles: the same POST clears the mark further down, so an extra one would turn
    // the expectations round.
    ASSERT_EQ(asUser("POST", "/api/v4/items/" + created + "/favorite").status, 200);
    ASSERT_EQ(push("item_update", itemJson(created)), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return favoriteRows().contains(created); }, 10000));
    // Name and mark travelled in one push, so no second wait is needed; the update also leaves the
    // drop at row 0.
    EXPECT_EQ(list->model()->dropAtRow(0)->name(), "Renamed.png");

    // The mark cleared: the favourites row goes, the drops row stays.
    ASSERT_EQ(asUser("POST", "/api/v4/items/" + created + "/favorite").status, 200);
    ASSERT_EQ(push("item_update", itemJson(created)), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !favoriteRows().contains(created); }, 10000));
    EXPECT_EQ(rowSlugs().value(0), created);

    // Deleted elsewhere: gone from both lists.
    const QJsonObject item = itemJson(liked);
    // The JSON was taken beforehand, while the item still existed. Dividing by 100 accepts any 2xx
    // status.
    ASSERT_EQ(asUser("DELETE", "/api/v4/items/" + liked, {{"permanent", true}}).status / 100, 2);
    ASSERT_EQ(push("item_delete", item), 1);
    // One wait covers both lists; favourites end up empty because the other drop's mark was
    // cleared above.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !rowSlugs().contains(liked) && favoriteRows().isEmpty(); }, 10000));
    // Four at the start, plus the created one, minus the deleted one.
    EXPECT_EQ(list->numberOfRowsInTableView(), 4);
    EXPECT_TRUE(rowsMatchCollection());

    // An update of a drop older than every listed one is not pulled in.
    const QString old = seedDrop({{"name", "Ancient.png"}, {"created_at", "2020-01-01T00:00:00.000Z"}});
    ASSERT_EQ(push("item_update", itemJson(old)), 1);
    // A row that must not appear gives no condition to poll for, so a fixed wait leaves time for a
    // wrong one to show.
    QTest::qWait(300);
    EXPECT_FALSE(rowSlugs().contains(old));
    EXPECT_TRUE(rowsMatchCollection());
}

TEST_F(VeskDropsControllerPushTest, BadPushesChangeNoRow)
{
    const QStringList before = rowSlugs();
    const QStringList favouritesBefore = favoriteRows();
    const struct
    {
        const char* event;
        QJsonObject data;
    } cases[] = {
        {"item_update",
         {{"id", "no-such-drop"}, {"name", "Ghost.png"}, {"created_at", "2019-01-01T00:00:00Z"}}},
        {"item_update", {}},
        {"item_update", {{"slug", 42}, {"name", QJsonArray{1, 2}}, {"trash", "yes"}}},
        {"item_delete", {{"id", "no-such-drop"}}},
        {"item_delete", {}},
        {"item_create", {{"name", QJsonObject{}}}},
        {"collection_delete", {{"id", "no-such-collection"}}},
        {"item_file_update", {{"slug", "no-such-drop"}}},
        {"no_such_event", {{"id", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        push(c.event, c.data);
    }
    // Bodies that are not objects at all.
    for (const QJsonValue& data :
         {QJsonValue("text"), QJsonValue(QJsonArray{1, 2}), QJsonValue(), QJsonValue(7)}) {
        for (const char* event : {"item_update", "item_delete", "item_create"}) {
            // Built by hand because the data here is text, an array, null or a number, not an
            // object.
            const QJsonObject body{
                {"channel", QStringLiteral("private-user-") + userId}, {"event", event}, {"data", data}};
            TestHttp::postJson(hook("/__test/push"), QJsonDocument(body));
        }
    }
    // One wait serves all 21 pushes: nine cases, then four bodies under three events each.
    QTest::qWait(500);
    EXPECT_EQ(rowSlugs(), before);
    EXPECT_EQ(favoriteRows(), favouritesBefore);
    EXPECT_TRUE(rowsMatchCollection());

    // The notifications themselves without a drop, or with something else.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Posted straight to the notification center, past the push channel, so the listeners
    // themselves meet a missing or wrongly typed object.
    for (const char* name : {"VeskPusherDropUpdatedNotification", "VeskPusherDropDeletedNotification",
                             "VeskPusherDropCreatedNotification", "VeskDropUpdatedNotification"}) {
        center.post(QString::fromLatin1(name));
        center.post(QString::fromLatin1(name), QStringLiteral("not a drop"));
    }
    // The keys are present but the drops are a string and the action is a word.
    center.post(VeskDropsCollection::UpdatedWithDropsNotification, {},
                {{"drops", QStringLiteral("wrong")}, {"action", "zero"}, {"listType", "drops"}});
    QTest::qWait(400);
    EXPECT_EQ(rowSlugs(), before);

    // The collections list shows no rows whatever arrives.
    auto* collections = new VeskDropsController(VeskDropsListTypeCollections, listWindow.get());
    // Comes after the last row comparison, since it changes the drops collection.
    dropsList().addDrop(makeDrop("fresh", -600000));
    collections->refresh();
    EXPECT_EQ(collections->numberOfRowsInTableView(), 0);
}

} // namespace
