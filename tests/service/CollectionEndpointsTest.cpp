// Collection endpoints against the local service: creating, listing,
// deleting, a page of a collection's drops, and adding or taking out drops.
#include "drops/ExpiresAfterViews.h"
#include "service/DropServiceFixture.h"
#include "support/LogCapture.h"

using Query = QList<std::pair<QString, QString>>;

// Adds two set-up helpers to the service fixture. Both send real requests that the service
// records, so a test that later expects exactly one request on a path has to clear the record
// after using them.
class CollectionEndpointsTest : public DropServiceFixture
{
protected:
    // Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function that
    // returns void. On failure the record may therefore be null, which is why callers assert on it
    // before using it.
    DropRecord createCollection(const QString& name)
    {
        DropOutcome created;
        client().createCollection(name, created.completion());
        EXPECT_TRUE(created.wait());
        EXPECT_FALSE(created.error());
        return created.value();
    }
    // Adds the drops at the service, oldest first, so the newest ends up first.
    void addToCollection(const QString& collection, const QStringList& slugs)
    {
        // Walks the list backwards: for slugs a, b, c it posts c, then b, then a, so a was added
        // last and is listed first, matching the order of the list passed in. A failed assertion
        // leaves this helper only; the calling test carries on.
        for (auto it = slugs.rbegin(); it != slugs.rend(); ++it)
            ASSERT_EQ(
                asUser("POST", "/api/v4/collection_items", {{"collection_id", collection}, {"item_id", *it}})
                    .status,
                200);
    }
};

TEST_F(CollectionEndpointsTest, CreatingACollection)
{
    const DropRecord team = createCollection(QStringLiteral("Team"));
    ASSERT_TRUE(team);
    EXPECT_TRUE(team->isCollection());
    EXPECT_EQ(team->name(), "Team");
    EXPECT_FALSE(team->slug().isEmpty());
    EXPECT_EQ(team->userID(), userId.toULongLong());
    EXPECT_TRUE(team->createdAt().isValid());
    EXPECT_TRUE(team->dropsInCollection().isEmpty());
    // This has to come before the blank name is tried, since that second creation goes to the same
    // path and there would no longer be only one request.
    const QJsonObject request = onlyRequest("/api/v4/collections");
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(request.value("body").toObject(), QJsonObject({{"name", "Team"}}));

    // The service refuses a blank name with the reason.
    DropOutcome blank;
    client().createCollectionWithName(QStringLiteral(" "), blank.completion());
    // The name is a single space, not an empty string, and it still reaches the service: the 422
    // is the service's own status.
    ASSERT_TRUE(blank.wait());
    EXPECT_FALSE(blank.value());
    EXPECT_EQ(statusOf(blank.error()), 422);
}

TEST_F(CollectionEndpointsTest, WhatACreationAnswerMeans)
{
    // A successful answer in full. Its items include a plain string between two drops, which has
    // to be skipped without losing d2 behind it.
    const QJsonObject made{
        {"id", "c9"},
        {"name", "Made"},
        {"created_at", "2026-01-01T10:00:00.000Z"},
        {"user_id", 5},
        {"items", QJsonArray{QJsonObject{{"slug", "d1"}}, "not a drop", QJsonObject{{"slug", "d2"}}}}};
    // Copies the good answer and sets one key, so a row differs from "made" in that key alone and
    // a changed outcome can only come from it.
    auto with = [&made](const char* key, const QJsonValue& value) {
        QJsonObject answer = made;
        answer.insert(key, value);
        return answer;
    };
    const struct
    {
        const char* name;
        QJsonObject answer;
        // Empty when the row should succeed. The status is 200 throughout, so the outcome depends
        // on the body: a non-empty text message that does not speak of success is a failure, and
        // so is a list of errors with something in it. Several errors are joined with a line
        // break.
        std::optional<QString> failure; // the error's description
    } rows[] = {
        {"no message", made, std::nullopt},
        {"a message of success", with("message", "Collection created successfully"), std::nullopt},
        {"success in capitals", with("message", "SUCCESS"), std::nullopt},
        {"an empty message", with("message", ""), std::nullopt},
        {"a message that is no text", with("message", 3), std::nullopt},
        {"a refusing message", with("message", "You have too many collections"),
         QStringLiteral("You have too many collections")},
        {"errors", with("errors", QJsonArray{"Name can't be blank", "Name is taken"}),
         QStringLiteral("Name can't be blank\nName is taken")},
        {"an empty errors list", with("errors", QJsonArray{}), std::nullopt},
    };
    for (const auto& row : rows) {
        // Sets the answer for the next request to this path, so it has to be placed again for each
        // row before the client is called.
        answerNext("/api/v4/collections", 200, row.answer);
        DropOutcome created;
        client().createCollection(QStringLiteral("Made"), created.completion());
        ASSERT_TRUE(created.wait()) << row.name;
        if (row.failure) {
            EXPECT_FALSE(created.value()) << row.name;
            EXPECT_EQ(created.domain(), "Kivra.APIError.unknown") << row.name;
            // The HTTP status was 200, so there is no refusal status to report and the code stays
            // 0, while the service's text becomes the description.
            EXPECT_EQ(created.error()->code, 0) << row.name;
            EXPECT_EQ(created.error()->description, *row.failure) << row.name;
            continue;
        }
        EXPECT_FALSE(created.error()) << row.name;
        ASSERT_TRUE(created.value()) << row.name;
        EXPECT_EQ(created.value()->slug(), "c9") << row.name;
        EXPECT_EQ(created.value()->userID(), 5u) << row.name;
        // Three entries went in and two drops come out, in their original order.
        EXPECT_EQ(slugsOf(created.value()->dropsInCollection()), (QStringList{"d1", "d2"})) << row.name;
    }
}

TEST_F(CollectionEndpointsTest, ListedCollectionsKeepAPageOfTheirDrops)
{
    const QJsonArray drops = seedDrops({{"count", 25}});
    const DropRecord team = createCollection(QStringLiteral("Team"));
    ASSERT_TRUE(team);
    addToCollection(team->slug(), slugsOf(drops));
    // Clears the service's record of requests. The creation above also went to
    // /api/v4/collections, and onlyRequest at the end must find just the listing.
    TestHttp::send("DELETE", hook("/__test/requests"));

    DropsOutcome listed;
    client().getCollections(listed.completion());
    ASSERT_TRUE(listed.wait());
    ASSERT_FALSE(listed.error());
    ASSERT_TRUE(listed.value());
    ASSERT_EQ(listed.value()->size(), 1);
    const DropRecord collection = listed.value()->first();
    EXPECT_TRUE(collection->isCollection());
    EXPECT_EQ(collection->slug(), team->slug());
    EXPECT_EQ(collection->name(), "Team");
    EXPECT_EQ(collection->numberOfItems(), 25u);
    // The listing carries only the first ten of the 25 drops, newest first, while numberOfItems
    // still gives the full count. The number of drops held can therefore not stand in for the size
    // of the collection.
    EXPECT_EQ(slugsOf(collection->dropsInCollection()), slugsOf(drops).mid(0, 10));
    EXPECT_EQ(collection->shareURL(), QUrl(api().toString() + "/c/" + team->slug()));
    EXPECT_FALSE(collection->email().isEmpty());
    // No security: never expires, nothing else set.
    const QVariantMap security = collection->security().value_or(QVariantMap());
    EXPECT_EQ(security.value("expires").toString(), "ne");
    EXPECT_EQ(security.value("sharing").toString(), "");
    EXPECT_EQ(security.value("expires_at").toString(), "");
    EXPECT_EQ(security.value("expires_after_views").toString(), "");
    EXPECT_TRUE(security.value("specific_users").toStringList().isEmpty());
    // The view limit reads as an empty text in the map but as no value here, so a caller can tell
    // "no limit" from a number.
    EXPECT_FALSE(collection->expiresAfterViews());
    const QJsonObject request = onlyRequest("/api/v4/collections");
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(ownQueryOf(request), Query{});
}

TEST_F(CollectionEndpointsTest, ListedCollectionFields)
{
    const QJsonObject base{{"created_at", "2026-01-01T10:00:00.000Z"}, {"onboarding", false}};
    // Fills in the common keys only where an entry lacks them, so the second entry keeps its own
    // "onboarding": true instead of the base's false.
    auto collection = [&base](QJsonObject fields) {
        for (auto it = base.begin(); it != base.end(); ++it)
            if (!fields.contains(it.key()))
                fields.insert(it.key(), it.value());
        return fields;
    };
    answerNext(
        "/api/v4/collections", 200,
        QJsonArray{collection({{"id", "a"}}),
                   collection({{"id", "b"},
                               {"name", "Views"},
                               {"onboarding", true},
                               {"email", "o@example.test"},
                               {"share_url", "not an address"},
                               {"security", QJsonObject{{"sharing", "pw"},
                                                        {"expires_after_views", "5"},
                                                        {"specific_users", QJsonArray{"x@example.test"}}}}}),
                   collection({{"id", "c"}, {"security", QJsonObject{{"expires_after_views", -3}}}})});
    DropsOutcome listed;
    client().getCollectionsWithCompletion(listed.completion());
    ASSERT_TRUE(listed.wait());
    ASSERT_TRUE(listed.value());
    ASSERT_EQ(listed.value()->size(), 3);
    const DropRecord unnamed = listed.value()->at(0);
    // An entry without a name gets this fallback; the count, drops and email that are missing as
    // well read as zero or empty.
    EXPECT_EQ(unnamed->name(), "no name.png");
    EXPECT_EQ(unnamed->numberOfItems(), 0u);
    EXPECT_TRUE(unnamed->dropsInCollection().isEmpty());
    EXPECT_TRUE(unnamed->email().isEmpty());

    const DropRecord views = listed.value()->at(1);
    EXPECT_EQ(views->name(), "Views");
    EXPECT_TRUE(views->onboarding());
    EXPECT_EQ(views->email(), "o@example.test");
    // A share address that does not parse becomes an empty URL, and the rest of the entry is still
    // read.
    EXPECT_TRUE(views->shareURL().isEmpty());
    // The limit came as the text "5" and is read as the number 5.
    EXPECT_EQ(views->expiresAfterViews(), 5);
    const QVariantMap security = views->security().value_or(QVariantMap());
    EXPECT_EQ(security.value("sharing").toString(), "pw");
    // The entry sent no "expires", so a listed collection with security falls back to "ne". The
    // password is not made up in the same way: its key stays absent.
    EXPECT_EQ(security.value("expires").toString(), "ne");
    EXPECT_EQ(security.value("expires_after_views").value<ExpiresAfterViews>().intVal, 5);
    EXPECT_EQ(security.value("specific_users").toStringList(), QStringList{"x@example.test"});
    EXPECT_FALSE(security.contains("password"));

    // A limit of -3 counts as no limit, and the entry itself stays in the list.
    EXPECT_FALSE(listed.value()->at(2)->expiresAfterViews());
}

TEST_F(CollectionEndpointsTest, DeletingACollection)
{
    const DropRecord team = createCollection(QStringLiteral("Team"));
    ASSERT_TRUE(team);
    // Created after the collection, so that it is in place when the deletion writes its log line.
    LogCapture log;
    SuccessOutcome deleted;
    client().deleteCollection(team->slug(), deleted.completion());
    ASSERT_TRUE(deleted.wait());
    EXPECT_TRUE(deleted.value());
    EXPECT_FALSE(deleted.error());
    // Checked before the second deletion, which sends another request to this same path.
    const QJsonObject request = onlyRequest("/api/v4/collections/" + team->slug());
    EXPECT_EQ(request.value("method").toString(), "DELETE");
    EXPECT_EQ(request.value("body"), QJsonValue::Null);
    // The 1 after the slug stands for success and the error text after it belongs to the same
    // line. The failed attempt below logs 0 instead, so the two lines can be told apart by their
    // beginnings.
    EXPECT_EQ(log.startingWith("Collection deleted: " + team->slug() + " 1 error: ").size(), 1);

    SuccessOutcome again;
    client().deleteCollectionWithId(team->slug(), again.completion());
    ASSERT_TRUE(again.wait());
    EXPECT_FALSE(again.value());
    EXPECT_EQ(statusOf(again.error()), 404);
    const auto lines = log.startingWith("Collection deleted: " + team->slug() + " 0 error: ");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().message.contains("Kivra.APIError.unknown"));
}

TEST_F(CollectionEndpointsTest, APageOfACollectionsDropsFillsTheCollection)
{
    const QJsonArray drops = seedDrops({{"count", 25}});
    const DropRecord team = createCollection(QStringLiteral("Team"));
    ASSERT_TRUE(team);
    addToCollection(team->slug(), slugsOf(drops));
    // Sets a password and a view limit at the service, so the page below has security values to
    // bring back.
    ASSERT_EQ(asUser("PUT", "/api/v4/collections/" + team->slug(),
                     {{"sharing", "pw"}, {"password", "s3cret"}, {"expires_after_views", 4}})
                  .status,
              200);
    // Both the PUT above and the GET below use the path of this collection, so the record is
    // cleared between them.
    TestHttp::send("DELETE", hook("/__test/requests"));

    // A local record that starts from the slug and the collection flag. The details checked
    // further down are filled in by the answer to the page request.
    const DropRecord entry = record(team->slug(), true);
    DropRecord answered;
    std::optional<QList<DropRecord>> page;
    std::optional<PlatformError> error;
    // Raised last in the completion, so once the wait sees it above zero the three captured
    // results have already been stored.
    std::atomic_int calls{0};
    client().getDropsFromCollection(
        entry, 2, [&](DropRecord c, std::optional<QList<DropRecord>> d, std::optional<PlatformError> e) {
            answered = c;
            page = d;
            error = e;
            ++calls;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.load() > 0; }, 20000));
    EXPECT_FALSE(error);
    // The completion hands back the very record that was passed in, now updated, not a new one.
    EXPECT_EQ(answered, entry);
    ASSERT_TRUE(page);
    // Pages count from zero: page 2 at ten per page starts at index 20, which leaves the last five
    // of the 25 drops.
    EXPECT_EQ(slugsOf(*page), slugsOf(drops).mid(20));
    EXPECT_EQ(entry->numberOfItems(), 25u);
    EXPECT_FALSE(entry->email().isEmpty());
    EXPECT_EQ(entry->shareURL(), QUrl(api().toString() + "/c/" + team->slug()));
    const QVariantMap security = entry->security().value_or(QVariantMap());
    EXPECT_EQ(security.value("sharing").toString(), "pw");
    EXPECT_EQ(security.value("password").toString(), "s3cret");
    EXPECT_EQ(security.value("expires_after_views").value<ExpiresAfterViews>().intVal, 4);
    // Unlike an entry from the listing, a collection filled from a page gets no default "expires"
    // key.
    EXPECT_FALSE(security.contains("expires"));
    EXPECT_EQ(entry->expiresAfterViews(), 4);
    const QJsonObject request = onlyRequest("/api/v4/collections/" + team->slug());
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(ownQueryOf(request), (Query{{"page", "2"}, {"per_page", "10"}}));
}

TEST_F(CollectionEndpointsTest, AddingAndTakingOutADrop)
{
    const QString slug = seedDrop();
    const DropRecord team = createCollection(QStringLiteral("Team"));
    ASSERT_TRUE(team);
    // Drops the requests made while seeding, so that the record below starts with the linking.
    TestHttp::send("DELETE", hook("/__test/requests"));

    // The first argument picks the direction: false adds the drop with a POST, true takes it out
    // with a DELETE to the same path.
    DictionaryOutcome added;
    client().linkDropWithCollection(false, slug, team, added.completion());
    ASSERT_TRUE(added.wait());
    ASSERT_TRUE(added.value());
    EXPECT_EQ(added.value()->value("items_count").toInt(), 1);
    DictionaryOutcome removed;
    client().linkDropWithCollectionWithDelete(true, slug, team, removed.completion());
    ASSERT_TRUE(removed.wait());
    ASSERT_TRUE(removed.value());
    EXPECT_EQ(removed.value()->value("items_count").toInt(), 0);

    // Read before the refused call further down, which would add a third request here.
    const QJsonArray requests = recorded("/api/v4/collection_items");
    ASSERT_EQ(requests.size(), 2);
    // Both directions send the same two ids in the body, so the DELETE carries a body as well.
    const QJsonObject body{{"collection_id", team->slug()}, {"item_id", slug}};
    EXPECT_EQ(requests.at(0).toObject().value("method").toString(), "POST");
    EXPECT_EQ(requests.at(0).toObject().value("body").toObject(), body);
    EXPECT_EQ(requests.at(1).toObject().value("method").toString(), "DELETE");
    EXPECT_EQ(requests.at(1).toObject().value("body").toObject(), body);

    // Taking out a drop that is not in it is refused.
    DictionaryOutcome notIn;
    client().linkDropWithCollection(true, slug, team, notIn.completion());
    ASSERT_TRUE(notIn.wait());
    EXPECT_FALSE(notIn.value());
    EXPECT_EQ(statusOf(notIn.error()), 404);
}
