// Drop endpoints against the local service: pages and paging, one drop,
// creating, renaming or replacing, deleting and favouriting.
#include "service/DropServiceFixture.h"

#include <QTemporaryDir>

using Query = QList<std::pair<QString, QString>>;

// Each test seeds drops through the service's test hooks, calls the client, waits on an outcome
// object and then compares both the answer and the request the service recorded. Where an
// operation has two names, both are called, so they have to behave alike. Paging is state held in
// the client, so within a paging test the order of calls matters: a later page can be asked for
// only after an earlier one left the list open. Tables of rows clear the recorded requests before
// each row, because onlyRequest looks for a single one.
class DropEndpointsTest : public DropServiceFixture
{
};

// Twelve drops at the default ten per page make one full page and one of two. The full page leaves
// the list open at page 0; the short one closes it, which shows as page -1 and hasMoreDrops()
// false.
TEST_F(DropEndpointsTest, PagesOfDropsMoveOnUntilAShortPageEndsTheList)
{
    const QJsonArray seeded = seedDrops({{"count", 12}, {"name", "Shot.png"}});
    ASSERT_EQ(seeded.size(), 12);
    // A provider answering true doubles the thumbnail size asked for: width and height are 128
    // here, against 64 in the favourites test, which runs without a provider. The fixture clears
    // the provider before and after each test.
    MainScreenDensity::setProvider([] { return true; });

    // Before any page the list is closed: nothing is sent.
    DropsOutcome closed;
    // The first argument picks favourites, the second asks for the next page. A refusal like this
    // one runs the completion before userDrops returns, on the caller's thread, which is why
    // calls() is checked without a wait.
    client().userDrops(false, true, closed.completion());
    EXPECT_EQ(closed.calls(), 1);
    EXPECT_TRUE(closed.onMainThread());
    EXPECT_EQ(closed.domain(), "Kivra.APIError.noDrops");
    EXPECT_EQ(closed.error()->code, 9);

    DropsOutcome first;
    // Asking without the next flag starts at page 0 whatever the list's state was, so this works
    // although the list is still closed. The page number is set by the time the call returns.
    client().userDrops(false, false, first.completion());
    EXPECT_EQ(client().pageForDrops(), 0);
    ASSERT_TRUE(first.wait());
    ASSERT_FALSE(first.error());
    // An answer that came over the network is delivered off the main thread, unlike the refusal
    // above, so a caller can't count on one thread for both.
    EXPECT_FALSE(first.onMainThread());
    ASSERT_TRUE(first.value());
    EXPECT_EQ(slugsOf(*first.value()), slugsOf(seeded).mid(0, 10));
    EXPECT_EQ(first.value()->first()->name(), "Shot 1.png");
    EXPECT_TRUE(client().hasMoreDrops());
    EXPECT_EQ(client().pageForDrops(), 0);
    const QJsonObject request = onlyRequest("/api/v4/items");
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(request.value("body"), QJsonValue::Null);
    EXPECT_EQ(ownQueryOf(request),
              (Query{{"page", "0"}, {"per_page", "10"}, {"width", "128"}, {"height", "128"}}));

    // The next page is counted before it is sent.
    DropsOutcome second;
    // The other name shares the paging state with userDrops: it carries on from the page fetched
    // above. It brings 12 - 10 = 2 drops, fewer than the ten asked for, and that closes the list.
    client().userDropsWithFavorites(false, true, second.completion());
    EXPECT_EQ(client().pageForDrops(), 1);
    ASSERT_TRUE(second.wait());
    ASSERT_TRUE(second.value());
    EXPECT_EQ(slugsOf(*second.value()), slugsOf(seeded).mid(10));
    EXPECT_FALSE(client().hasMoreDrops());
    EXPECT_EQ(client().pageForDrops(), -1);
    // Both pages went to the same path, so the second request is found at index 1 in the order of
    // arrival.
    EXPECT_EQ(ownQueryOf(recorded("/api/v4/items").at(1).toObject()),
              (Query{{"page", "1"}, {"per_page", "10"}, {"width", "128"}, {"height", "128"}}));

    DropsOutcome ended;
    client().userDrops(false, true, ended.completion());
    EXPECT_EQ(ended.calls(), 1);
    EXPECT_EQ(ended.domain(), "Kivra.APIError.noDrops");
    EXPECT_FALSE(ended.value());
    // A request sent by mistake would reach the service a little later. The pause gives it time to
    // be recorded before the count is taken.
    QTest::qWait(100);
    EXPECT_EQ(recorded("/api/v4/items").size(), 2);
}

// Favourites come from the same path with a type added to the query. The two plain drops seeded
// beside them would show up in the page if that filter were lost.
TEST_F(DropEndpointsTest, FavouritesHaveTheirOwnPagingAndAreNotCached)
{
    const QJsonArray favourites = seedDrops({{"count", 3}, {"favorite", true}});
    seedDrops({{"count", 2}});
    // Page 4 and an open list are values a favourites page of three can't produce, since it ends
    // at -1 and closed. If the favourites answer were stored in the wrong paging state, the checks
    // at the end would see it.
    client().setPageForDrops(4);
    client().setHasMoreDrops(true);

    DropsOutcome page;
    client().userDrops(true, false, page.completion());
    ASSERT_TRUE(page.wait());
    ASSERT_TRUE(page.value());
    EXPECT_EQ(slugsOf(*page.value()), slugsOf(favourites));
    // value() answers a copy: a loop over *value() would read a list already gone.
    const auto drops = *page.value();
    for (const auto& drop : drops)
        EXPECT_TRUE(drop->isFavorite());
    EXPECT_EQ(
        ownQueryOf(onlyRequest("/api/v4/items")),
        (Query{{"type", "favorite"}, {"page", "0"}, {"per_page", "10"}, {"width", "64"}, {"height", "64"}}));
    // Three favourites are fewer than the ten asked for, so this list closes after its first page.
    EXPECT_EQ(client().pageForFaveDrops(), -1);
    EXPECT_FALSE(client().hasMoreFaveDrops());
    // The drops list keeps its own state, and nothing is cached.
    EXPECT_EQ(client().pageForDrops(), 4);
    EXPECT_TRUE(client().hasMoreDrops());
    // This was a first page too, and a first page of the plain list is written to the cache. The
    // file must stay away here, or favourites would later be shown as the user's drops.
    EXPECT_FALSE(QFile::exists(cacheFile(userId)));
}

// Whether more pages exist is judged by comparing the number of drops received with the page size.
// Ten of ten leaves the list open even if nothing follows, nine of ten closes it, and an empty
// page closes it as well.
TEST_F(DropEndpointsTest, PageSizeDecidesWhetherMorePagesExist)
{
    const struct
    {
        const char* name;
        int count;
        qint64 perPage;
        bool more;
        // The value of pageForDrops() after the answer: still 0 when the list stays open, -1 when
        // it closed.
        qint64 page;
    } rows[] = {
        {"exactly a page", 10, 10, true, 0},
        {"one short", 9, 10, false, -1},
        {"none", 0, 10, false, -1},
        {"a page of three", 3, 3, true, 0},
    };
    for (const auto& row : rows) {
        TestHttp::send("DELETE", hook("/__test/requests"));
        // An empty array is built here for a count of zero instead of asking the hook for no
        // drops. The array is then handed back as the raw answer, so drops seeded by earlier rows
        // can't fill up a later row's page.
        const QJsonArray answer = row.count ? seedDrops({{"count", row.count}}) : QJsonArray();
        rawNext("/api/v4/items", 200, QJsonDocument(answer).toJson());
        client().setDropsPerPage(row.perPage);
        DropsOutcome page;
        client().userDrops(false, false, page.completion());
        ASSERT_TRUE(page.wait()) << row.name;
        ASSERT_TRUE(page.value()) << row.name;
        EXPECT_EQ(page.value()->size(), row.count) << row.name;
        EXPECT_EQ(client().hasMoreDrops(), row.more) << row.name;
        EXPECT_EQ(client().pageForDrops(), row.page) << row.name;
        // Without the favourites type, per_page is the second pair of the query, after page.
        EXPECT_EQ(ownQueryOf(onlyRequest("/api/v4/items")).at(1),
                  (std::pair<QString, QString>("per_page", QString::number(row.perPage))))
            << row.name;
    }
}

// Checks that the fields of a single drop survive the way from the service's JSON into the record,
// and that an unknown slug ends in an error with a null record.
TEST_F(DropEndpointsTest, OneDropBySlug)
{
    const QString slug = seedDrop({{"name", "report.pdf"}, {"view_counter", 7}, {"favorite", true}});
    DropOutcome drop;
    client().getDropWith(slug, drop.completion());
    ASSERT_TRUE(drop.wait());
    ASSERT_FALSE(drop.error());
    ASSERT_TRUE(drop.value());
    EXPECT_EQ(drop.value()->slug(), slug);
    EXPECT_EQ(drop.value()->name(), "report.pdf");
    EXPECT_EQ(drop.value()->numberOfViews(), 7u);
    EXPECT_TRUE(drop.value()->isFavorite());
    EXPECT_EQ(drop.value()->shareURL(), QUrl(api().toString() + "/d/" + slug));
    EXPECT_EQ(drop.value()->userID(), userId.toULongLong());
    EXPECT_EQ(onlyRequest("/api/v4/items/" + slug).value("method").toString(), "GET");

    DropOutcome missing;
    // The other name takes the same slug. The service's 404 arrives as the error's status, with no
    // drop beside it.
    client().getDropWithId(QStringLiteral("no-such-drop"), missing.completion());
    ASSERT_TRUE(missing.wait());
    EXPECT_FALSE(missing.value());
    EXPECT_EQ(statusOf(missing.error()), 404);
}

// The action type is sent as a two-letter code, and a number without a code of its own, such as
// 12, goes out as "fu", the same as 0. The size decides about parts: exactly 5 MiB sends no
// segment, one byte more sends 10, and 55 MiB sends 11, which is 55 / 5.
TEST_F(DropEndpointsTest, CreatingADropSendsItsKindAndTheParts)
{
    constexpr qint64 MiB = 1024 * 1024;
    const struct
    {
        const char* name;
        qint64 actionType;
        qint64 size;
        QString code;
        // No value means the key must be missing from the request, not sent as null or zero.
        std::optional<qint64> segment;
        bool multipart;
    } rows[] = {
        {"screenshot of one part", 1, 5 * MiB, "sc", std::nullopt, false},
        {"edited video one byte over", 4, 5 * MiB + 1, "av", 10, true},
        {"an unknown kind", 12, 10, "fu", std::nullopt, false},
        {"video of 11 parts", 9, 55 * MiB, "vi", 11, true},
        {"an empty file", 0, 0, "fu", std::nullopt, false},
    };
    for (const auto& row : rows) {
        TestHttp::send("DELETE", hook("/__test/requests"));
        // Each row needs a fresh uuid, because the service refuses one it has already seen with a
        // 422.
        const QString uuid = VSKAPIv5::generateUUID();
        DictionaryOutcome created;
        client().createDrop(QStringLiteral("file.png"), row.actionType, QStringLiteral("image/png"), row.size,
                            uuid, created.completion());
        ASSERT_TRUE(created.wait()) << row.name;
        // The message is built only when the assertion fails, that is when there is an error, so
        // reading through the optional is fine on the passing path.
        ASSERT_FALSE(created.error()) << row.name << " " << created.error()->debugDescription().toStdString();
        ASSERT_TRUE(created.value()) << row.name;
        QJsonObject expected{{"name", "file.png"},
                             {"file_size", row.size},
                             {"action_type", row.code},
                             {"uuid", uuid},
                             {"content_type", "image/png"}};
        // The body is compared as a whole below, so leaving the key out here also proves that
        // small files send no segment.
        if (row.segment)
            expected.insert("segment", *row.segment);
        const QJsonObject request = onlyRequest("/api/v4/items");
        EXPECT_EQ(request.value("method").toString(), "POST") << row.name;
        EXPECT_EQ(request.value("body").toObject(), expected) << row.name;
        // The storage details go to the upload path as the service gave them.
        const QVariantMap answer = *created.value();
        EXPECT_EQ(answer.value("uuid").toString(), uuid) << row.name;
        EXPECT_TRUE(answer.value("callback_url").toString().endsWith("/upload_complete")) << row.name;
        const QVariantMap s3 = answer.value("s3").toMap();
        EXPECT_EQ(s3.contains("multipart_id"), row.multipart) << row.name;
        if (row.multipart) {
            // A multipart upload needs one address per part, so the list has to be as long as the
            // segment count sent, for example 11 for the 55 MiB video.
            EXPECT_EQ(s3.value("put_url").toList().size(), *row.segment) << row.name;
        }
    }

    // The old name runs the same request.
    DictionaryOutcome older;
    client().createDropWithName(QStringLiteral("a.txt"), 0, QStringLiteral("text/plain"), 3,
                                VSKAPIv5::generateUUID(), older.completion());
    ASSERT_TRUE(older.wait());
    EXPECT_FALSE(older.error());
}

TEST_F(DropEndpointsTest, RefusedCreationKeepsTheServicesAnswer)
{
    const QString uuid = VSKAPIv5::generateUUID();
    // The drop is seeded with the very uuid the creation will use, which makes the service refuse
    // it.
    seedDrop({{"uuid", uuid}});
    DictionaryOutcome again;
    client().createDrop(QStringLiteral("again.png"), 1, QStringLiteral("image/png"), 10, uuid,
                        again.completion());
    ASSERT_TRUE(again.wait());
    EXPECT_FALSE(again.value());
    EXPECT_EQ(statusOf(again.error()), 422);
    // The raw bytes of the refused answer travel in the error's userInfo. That is how a caller can
    // still reach the service's message after the value has come back empty.
    const QByteArray body = again.error()->userInfo.value(VSKError::FailingResponseDataKey).toByteArray();
    EXPECT_EQ(QJsonDocument::fromJson(body).object().value("message").toString(), "item already uploaded");
}

// A new name makes the request a rename; an empty one makes it a replacement, marked by overwrite.
// A replacement's content type comes from the local file when one is set, else from the drop's
// name, and is left out when neither has an extension. A large local file adds a segment count to
// both kinds, here 60 / 5 = 12.
TEST_F(DropEndpointsTest, RenamingOrReplacingADrop)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file gets its length from resize, so no 60 MiB of data has to be prepared. The check is
    // an EXPECT because an ASSERT returns nothing and can't be used in a lambda that returns a
    // value.
    auto fileOf = [&folder](const QString& name, qint64 size) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        return QUrl::fromLocalFile(file.fileName());
    };
    const QUrl largeMov = fileOf("large.mov", 60 * 1024 * 1024);
    const QUrl smallPng = fileOf("small.png", 100);

    const struct
    {
        const char* name;
        QString dropName;
        QUrl fileURL;
        // A collection goes to the collections path under the same slug; a plain drop goes to
        // items.
        bool isCollection;
        QString newName;
        QString path;
        QJsonObject body;
    } rows[] = {
        {"rename", "a.png", {}, false, "b.png", "/api/v4/items/s1", {{"name", "b.png"}}},
        {"rename with a large local file",
         "a.mov",
         largeMov,
         false,
         "b.mov",
         "/api/v4/items/s1",
         {{"name", "b.mov"}, {"segment", 12}}},
        {"replace, type from the name",
         "clip.mov",
         {},
         false,
         "",
         "/api/v4/items/s1",
         {{"overwrite", 1}, {"content_type", "video/quicktime"}}},
        {"replace, type from the local file",
         "clip.mov",
         smallPng,
         false,
         "",
         "/api/v4/items/s1",
         {{"overwrite", 1}, {"content_type", "image/png"}}},
        {"replace with a large local file",
         "clip",
         largeMov,
         false,
         "",
         "/api/v4/items/s1",
         {{"overwrite", 1}, {"content_type", "video/quicktime"}, {"segment", 12}}},
        {"replace without any extension", "notes", {}, false, "", "/api/v4/items/s1", {{"overwrite", 1}}},
        {"a local file that is gone",
         "a.png",
         QUrl::fromLocalFile(folder.filePath("gone.mov")),
         false,
         "",
         "/api/v4/items/s1",
         {{"overwrite", 1}, {"content_type", "video/quicktime"}}},
        {"rename a collection", "Team", {}, true, "Crew", "/api/v4/collections/s1", {{"name", "Crew"}}},
    };
    // The service has no drop "s1": it refuses each request after reading it.
    for (const auto& row : rows) {
        TestHttp::send("DELETE", hook("/__test/requests"));
        const DropRecord drop = record(QStringLiteral("s1"), row.isCollection);
        drop->setName(row.dropName);
        drop->setFileURL(row.fileURL);
        DictionaryOutcome updated;
        client().updateDrop(drop, row.newName, updated.completion());
        ASSERT_TRUE(updated.wait()) << row.name;
        EXPECT_EQ(statusOf(updated.error()), 404) << row.name;
        const QJsonObject request = onlyRequest(row.path);
        EXPECT_EQ(request.value("method").toString(), "PUT") << row.name;
        // For the file that is gone, the type is still taken from the name gone.mov, but there is
        // no size to read, so no segment is expected.
        EXPECT_EQ(request.value("body").toObject(), row.body) << row.name;
    }
}

TEST_F(DropEndpointsTest, RenameAndReplaceAtTheService)
{
    const QString slug = seedDrop({{"name", "old.png"}});
    DictionaryOutcome renamed;
    client().updateDropWithDrop(record(slug), QStringLiteral("new.png"), renamed.completion());
    ASSERT_TRUE(renamed.wait());
    ASSERT_TRUE(renamed.value());
    EXPECT_EQ(renamed.value()->value("name").toString(), "new.png");

    const DropRecord drop = record(slug);
    // A new record carries no name of its own from the service. The name set here is the sole
    // source of the content type, so new.png gives image/png.
    drop->setName(QStringLiteral("new.png"));
    DictionaryOutcome replaced;
    // A null string counts as no new name, just as the empty one does, so this is a replacement
    // and is answered with upload details.
    client().updateDrop(drop, QString(), replaced.completion());
    ASSERT_TRUE(replaced.wait());
    ASSERT_TRUE(replaced.value());
    EXPECT_EQ(replaced.value()->value("content_type").toString(), "image/png");
    EXPECT_TRUE(replaced.value()->value("callback_url").toString().endsWith(slug + "/upload_complete"));
}

// Deleting has two stages: a first call moves the drop to the trash, a second one with the
// permanent flag removes it from there. The flag is sent in both cases, also when it is false.
TEST_F(DropEndpointsTest, DeleteSendsWhetherItIsForGood)
{
    const QString trashed = seedDrop();
    SuccessOutcome toTrash;
    client().deleteDrop(trashed, false, toTrash.completion());
    ASSERT_TRUE(toTrash.wait());
    EXPECT_TRUE(toTrash.value());
    EXPECT_FALSE(toTrash.error());
    EXPECT_FALSE(toTrash.onMainThread());
    const QJsonObject request = onlyRequest("/api/v4/items/" + trashed);
    EXPECT_EQ(request.value("method").toString(), "DELETE");
    EXPECT_EQ(request.value("body").toObject(), QJsonObject({{"permanent", false}}));
    const QJsonArray trash = asUser("GET", "/api/v4/items?type=trash").json().array();
    EXPECT_EQ(slugsOf(trash), QStringList{trashed});

    SuccessOutcome forGood;
    client().deleteDropWithId(trashed, true, forGood.completion());
    ASSERT_TRUE(forGood.wait());
    EXPECT_TRUE(forGood.value());
    // Both deletes used the same path, so the second one is at index 1.
    EXPECT_EQ(recorded("/api/v4/items/" + trashed).at(1).toObject().value("body").toObject(),
              QJsonObject({{"permanent", true}}));
    EXPECT_TRUE(asUser("GET", "/api/v4/items?type=trash").json().array().isEmpty());

    // Gone: the service refuses, and the refusal is no delete.
    freshAnalytics();
    SuccessOutcome again;
    client().deleteDrop(trashed, true, again.completion());
    ASSERT_TRUE(again.wait());
    EXPECT_FALSE(again.value());
    EXPECT_EQ(statusOf(again.error()), 404);
    // The report may arrive after the completion has run, so the count is polled for up to two
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([this] { return reportsFrom("deleteDrop(id:completion:)") == 1; }, 2000));
}

// Marking and unmarking are the same POST without a body. The client doesn't say which state it
// wants, so calling twice puts the mark back where it was; the state is therefore read from the
// service after each call.
TEST_F(DropEndpointsTest, FavouriteTogglesTheMark)
{
    const QString slug = seedDrop();
    SuccessOutcome marked;
    client().favoriteDrop(slug, marked.completion());
    ASSERT_TRUE(marked.wait());
    EXPECT_TRUE(marked.value());
    EXPECT_FALSE(marked.error());
    const QJsonObject request = onlyRequest("/api/v4/items/" + slug + "/favorite");
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(request.value("body"), QJsonValue::Null);
    EXPECT_TRUE(asUser("GET", "/api/v4/items/" + slug).json().object().value("favorite").toBool());

    SuccessOutcome unmarked;
    client().favoriteDropWithSlug(slug, unmarked.completion());
    ASSERT_TRUE(unmarked.wait());
    EXPECT_TRUE(unmarked.value());
    EXPECT_FALSE(asUser("GET", "/api/v4/items/" + slug).json().object().value("favorite").toBool());
}
