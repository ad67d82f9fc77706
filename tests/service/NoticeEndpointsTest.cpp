// In-app notice and achievement endpoints against the local service.
#include "foundation/UserNotification.h"
#include "service/AccountServiceFixture.h"
#include "service/Achievements.h"

using NoticesOutcome = EndpointOutcome<QList<UserNotification>>;
using NoticeOutcome = EndpointOutcome<std::optional<UserNotification>>;
using AchievementsOutcome = EndpointOutcome<std::optional<Achievements>>;

// A test passes an outcome's completion to the client, waits for it, then checks both the outcome
// and the request the service recorded. Answers come from seeded notices or from one set in
// advance for a path.
class NoticeEndpointsTest : public AccountServiceFixture
{
protected:
    // Seeds notices for the signed-in user; answers them as the service keeps them.
    QJsonArray seedNotices(const QJsonArray& notices)
    {
        const QJsonObject seed{{"user_id", userId.toInt()}, {"notifications", notices}};
        const auto answer = TestHttp::postJson(hook("/__test/notifications"), QJsonDocument(seed));
        // A method that returns a value cannot use a fatal assertion, so callers check the size of
        // the returned list before they go on.
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return answer.json().object().value("notifications").toArray();
    }
    // The id is enough for marking: it gives the request path, and the body holds just the viewed
    // flag.
    static UserNotification noticeWithId(const QString& id)
    {
        UserNotification notice;
        notice.id = id;
        return notice;
    }
    // An unread notice, with viewed_at present but null.
    static QJsonObject validNotice(const QString& id)
    {
        return QJsonObject{
            {"id", id}, {"body", "Hello"}, {"message_type", "info"}, {"viewed_at", QJsonValue::Null}};
    }
};

TEST_F(NoticeEndpointsTest, PagesOfNoticesFromTheService)
{
    // Seeded oldest first, while the page is expected newest first, so the order cannot come from
    // the order of insertion.
    const QJsonArray seeded = seedNotices(QJsonArray{
        QJsonObject{{"body", "oldest"}, {"created_at", "2026-01-01T10:00:00.000Z"}},
        QJsonObject{{"body", "viewed"},
                    {"title", "Seen"},
                    {"message_type", "stick"},
                    {"action_link", "https://kivra.example/go"},
                    {"created_at", "2026-01-02T10:00:00.000Z"},
                    {"viewed_at", "2026-01-03T10:00:00.000Z"}},
        QJsonObject{
            {"body", "newest"}, {"message_type", "critical"}, {"created_at", "2026-01-04T10:00:00.000Z"}}});
    ASSERT_EQ(seeded.size(), 3);

    NoticesOutcome all;
    client().getClientNotifications(false, std::nullopt, all.completion());
    ASSERT_TRUE(all.wait());
    ASSERT_FALSE(all.error());
    const QList<UserNotification> page = all.value();
    ASSERT_EQ(page.size(), 3);
    EXPECT_EQ(page.at(0).body, "newest");
    EXPECT_EQ(page.at(0).messageTypeIndex(), 5);
    EXPECT_EQ(page.at(1).title, "Seen");
    EXPECT_EQ(page.at(1).action_link, QUrl("https://kivra.example/go"));
    // This notice has a viewed_at time, and in spite of its type "stick" it counts as neither
    // unread nor pinned.
    EXPECT_FALSE(page.at(1).isUnread());
    EXPECT_FALSE(page.at(1).isPinned());
    EXPECT_FALSE(page.at(2).title.has_value());
    EXPECT_TRUE(page.at(2).isUnread());
    // Answers that came over the network complete off the main thread, unlike the refusals made
    // before sending, which the tests further down expect on it.
    EXPECT_FALSE(all.onMainThread());
    const QJsonObject request = onlyRequest("/api/v4/client_notifications");
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(request.value("body"), QJsonValue::Null);
    // Passing false and no time adds no parameter; the page limit is sent regardless.
    EXPECT_EQ(ownQueryOf(request), (QList<std::pair<QString, QString>>{{"limit", "10"}}));

    // Viewed only, then the page before the second notice: the older one.
    NoticesOutcome viewed;
    client().getClientNotificationsWithViewed(true, std::nullopt, viewed.completion());
    NoticesOutcome older;
    // The bound is exclusive: with the second notice's own time, 2 January, that notice is left
    // out and the one of 1 January remains.
    client().getClientNotifications(false, page.at(1).created_at, older.completion());
    ASSERT_TRUE(viewed.wait() && older.wait());
    ASSERT_EQ(viewed.value().size(), 1);
    EXPECT_EQ(viewed.value().first().body, "viewed");
    ASSERT_EQ(older.value().size(), 1);
    EXPECT_EQ(older.value().first().body, "oldest");
}

TEST_F(NoticeEndpointsTest, NoticeQueries)
{
    using Query = QList<std::pair<QString, QString>>;
    const struct
    {
        const char* name;
        bool viewed;
        // No value leaves created_before out of the query, while an empty text is a value and is
        // sent as an empty parameter.
        std::optional<QString> createdBefore;
        // The expected parameters in order, without the organization_id that the loop takes off
        // first. Values are compared decoded, so "a&b=c #d" must arrive as one value and not be
        // split at its delimiters.
        Query query;
    } rows[] = {
        {"all", false, std::nullopt, Query{{"limit", "10"}}},
        {"viewed only", true, std::nullopt, Query{{"limit", "10"}, {"viewed", "yes"}}},
        {"viewed, before a time", true, QStringLiteral("2024-01-01T10:00:00.000+0000"),
         Query{{"limit", "10"}, {"viewed", "yes"}, {"created_before", "2024-01-01T10:00:00.000+0000"}}},
        {"before an empty time", false, QString(), Query{{"limit", "10"}, {"created_before", ""}}},
        {"before a time with delimiters", false, QStringLiteral("a&b=c #d"),
         Query{{"limit", "10"}, {"created_before", "a&b=c #d"}}},
    };
    for (const auto& row : rows) {
        // Forgets the request of the row before, since a single one is expected for this path.
        TestHttp::send("DELETE", hook("/__test/requests"));
        // An empty list is a valid page, so the row turns on the request alone.
        rawNext("/api/v4/client_notifications", 200, "[]");
        NoticesOutcome notices;
        client().getClientNotifications(row.viewed, row.createdBefore, notices.completion());
        ASSERT_TRUE(notices.wait()) << row.name;
        EXPECT_FALSE(notices.error()) << row.name;
        EXPECT_TRUE(notices.value().isEmpty()) << row.name;
        const QJsonObject request = onlyRequest("/api/v4/client_notifications");
        EXPECT_EQ(request.value("method").toString(), "GET") << row.name;
        auto query = queryOf(request);
        // takeLast() needs a non-empty list, so an empty query has to stop the test here.
        ASSERT_FALSE(query.isEmpty()) << row.name;
        // The organization comes after the call's own parameters; taking it off leaves what the
        // row lists.
        EXPECT_EQ(query.takeLast().first, "organization_id") << row.name;
        EXPECT_EQ(query, row.query) << row.name;
    }
}

TEST_F(NoticeEndpointsTest, NoticePagesThatFailAreEmpty)
{
    // The last column is true where the status was a success but the text could not be decoded.
    // The 400 row carries a well-formed list, which must still not be handed out. One notice with
    // an empty action link fails the whole page, whereas a pushed notice just loses the link.
    const FailingAnswer rows[] = {
        {"server error", 500, R"({"error": "boom"})", "Kivra.APIError.unknown", false},
        {"bad request", 400, R"([{"id": "1", "body": "b", "message_type": "info"}])",
         "Kivra.APIError.unknown", false},
        {"an empty action link", 200,
         R"([{"id": "1", "body": "b", "message_type": "info", "action_link": ""}])",
         "Kivra.APIError.decodeError", true},
        {"an object", 200, R"({"notifications": []})", "Kivra.APIError.decodeError", true},
        {"cut short", 200, R"([{"id": "1", "bo)", "Kivra.APIError.decodeError", true},
        {"empty", 200, "", "Kivra.APIError.decodeError", true},
    };
    for (const auto& row : rows) {
        // Starts the analytics record afresh, so the one failure expected below belongs to this
        // row.
        freshAnalytics();
        rawNext("/api/v4/client_notifications", row.status, row.text);
        NoticesOutcome notices;
        client().getClientNotifications(false, std::nullopt, notices.completion());
        ASSERT_TRUE(notices.wait()) << row.name;
        expectFailedOnce(notices, row, QStringLiteral("getClientNotifications"));
        // A failed page still delivers a list, an empty one, next to the error.
        EXPECT_TRUE(notices.value().isEmpty()) << row.name;
    }
}

TEST_F(NoticeEndpointsTest, MarkViewedSendsOnePatchAndAnswersTheNotice)
{
    const QJsonArray seeded = seedNotices(QJsonArray{QJsonObject{{"body", "read me"}}});
    ASSERT_EQ(seeded.size(), 1);
    // The service assigns the id, so it is read from the seeding answer.
    const QString id = seeded.first().toObject().value("id").toString();

    NoticeOutcome marked;
    client().markNotificationViewed(noticeWithId(id), true, marked.completion());
    ASSERT_TRUE(marked.wait());
    ASSERT_FALSE(marked.error());
    ASSERT_TRUE(marked.value());
    EXPECT_EQ(marked.value()->id, id);
    // The seed had no viewed_at; the time seen here comes from the service's answer to the patch.
    EXPECT_TRUE(marked.value()->viewed_at.has_value());
    EXPECT_FALSE(marked.onMainThread());
    const QJsonObject request = onlyRequest("/api/v4/client_notifications/" + id);
    EXPECT_EQ(request.value("method").toString(), "PATCH");
    EXPECT_EQ(request.value("body"), QJsonObject({{"viewed", true}}));

    NoticeOutcome unread;
    // Sets the same notice back through the operation's other name; the answered notice must be
    // unread again.
    client().markNotificationViewedWithNotification(noticeWithId(id), false, unread.completion());
    ASSERT_TRUE(unread.wait());
    ASSERT_TRUE(unread.value());
    EXPECT_TRUE(unread.value()->isUnread());
    // The first patch is still on record for this path, so the second one is at index 1.
    EXPECT_EQ(recorded("/api/v4/client_notifications/" + id).at(1).toObject().value("body"),
              QJsonObject({{"viewed", false}}));
}

TEST_F(NoticeEndpointsTest, RefusedMarksAreNeverReportedAsDone)
{
    // Each refusal carries a body that would decode as a notice.
    const QByteArray notice = QJsonDocument(validNotice("n1")).toJson();
    // The refusals with 404, 422, 500 and 401 must fail on their status, even though the body
    // would decode. The last three rows have a success status but no complete notice, and an empty
    // 204 counts as a failure too.
    const FailingAnswer rows[] = {
        {"not found", 404, notice, "Kivra.APIError.unknown", false},
        {"unprocessable", 422, notice, "Kivra.APIError.unknown", false},
        {"server error", 500, notice, "Kivra.APIError.unknown", false},
        {"refused after a refresh", 401, notice, "Kivra.APIError.unauthorized", false},
        {"no notice", 200, R"({"ok": true})", "Kivra.APIError.decodeError", true},
        {"cut short", 200, R"({"id": "n1", )", "Kivra.APIError.decodeError", true},
        {"empty", 204, "", "Kivra.APIError.decodeError", true},
    };
    for (const auto& row : rows) {
        freshAnalytics();
        rawNext("/api/v4/client_notifications/n1", row.status, row.text);
        // A 401 makes the client refresh and send the request again, so the refusal has to be set
        // twice. With one, the second try would be answered by the service itself.
        if (row.status == 401)
            rawNext("/api/v4/client_notifications/n1", row.status, row.text);
        NoticeOutcome marked;
        client().markNotificationViewed(noticeWithId("n1"), true, marked.completion());
        ASSERT_TRUE(marked.wait()) << row.name;
        expectFailedOnce(marked, row, QStringLiteral("markNotificationViewed"));
        EXPECT_FALSE(marked.value()) << row.name;
    }
    // The service's own refusal of a notice it does not have.
    NoticeOutcome unknown;
    client().markNotificationViewed(noticeWithId("no-such-notice"), true, unknown.completion());
    ASSERT_TRUE(unknown.wait());
    EXPECT_EQ(statusOf(unknown.error()), 404);
}

TEST_F(NoticeEndpointsTest, NoticeIdIsOnePathSegment)
{
    NoticeOutcome odd;
    // Slashes and the question mark are escaped, so the id cannot open a new path segment or a
    // query: "a/../b?c" becomes "a%2F..%2Fb%3Fc". The dots may stay, as between escaped slashes
    // they do not form a segment of their own.
    client().markNotificationViewed(noticeWithId("a/../b?c"), true, odd.completion());
    ASSERT_TRUE(odd.wait());
    EXPECT_EQ(onlyRequest("/api/v4/client_notifications/a%2F..%2Fb%3Fc").value("method").toString(), "PATCH");

    // Escaping cannot help these. Dots are ordinary characters in an address, so "." and ".."
    // would be resolved as path steps, and an empty id would leave the address of the list.
    for (const QString& unusable : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        NoticeOutcome refused;
        client().markNotificationViewed(noticeWithId(unusable), true, refused.completion());
        EXPECT_EQ(refused.calls(), 1) << unusable.toStdString(); // at once, on the calling thread
        EXPECT_TRUE(refused.onMainThread()) << unusable.toStdString();
        EXPECT_EQ(refused.domain(), "Kivra.APIError.invalidURL") << unusable.toStdString();
    }
    // These are the addresses an empty or "." id would have reached.
    EXPECT_TRUE(nothingSentTo("/api/v4/client_notifications/") &&
                nothingSentTo("/api/v4/client_notifications"));
}

TEST_F(NoticeEndpointsTest, SignedOutNoticesAndAchievementsFailOnTheMainThread)
{
    signOut();
    // Called on the main thread: at once.
    NoticesOutcome notices;
    client().getClientNotifications(true, QStringLiteral("t"), notices.completion());
    // There is no wait before this check: the completion has already run when the call returns.
    EXPECT_EQ(notices.calls(), 1);
    EXPECT_EQ(notices.domain(), "Kivra.APIError.notAuthenticated");
    EXPECT_EQ(notices.error()->code, 8);
    EXPECT_TRUE(notices.value().isEmpty());

    // Called elsewhere: queued to the main thread.
    AchievementsOutcome achievements;
    NoticesOutcome later;
    onBackgroundThread([&] {
        client().getUserAchievementsWithCompletion(achievements.completion());
        client().getClientNotifications(false, std::nullopt, later.completion());
    });
    // The test itself occupies the main thread, so the queued completions can arrive only once it
    // waits here.
    ASSERT_TRUE(achievements.wait(5000) && later.wait(5000));
    EXPECT_TRUE(achievements.onMainThread());
    EXPECT_TRUE(later.onMainThread());
    EXPECT_EQ(achievements.domain(), "Kivra.APIError.notAuthenticated");
    // Achievements have no empty form to fall back on: a failure gives no value, where notices
    // give an empty list.
    EXPECT_FALSE(achievements.value());
    EXPECT_EQ(later.domain(), "Kivra.APIError.notAuthenticated");
    EXPECT_TRUE(nothingSentTo("/api/v4/client_notifications") && nothingSentTo("/api/v4/achievements"));

    // Marking is left to the service to refuse.
    NoticeOutcome marked;
    // Unlike the two reads, marking does not check for an account first; the request goes out even
    // when signed out.
    client().markNotificationViewed(noticeWithId("n1"), true, marked.completion());
    ASSERT_TRUE(marked.wait());
    EXPECT_EQ(recorded("/api/v4/client_notifications/n1").size(), 1);
}

TEST_F(NoticeEndpointsTest, AchievementsFromTheService)
{
    AchievementsOutcome achievements;
    client().getUserAchievements(achievements.completion());
    ASSERT_TRUE(achievements.wait());
    ASSERT_FALSE(achievements.error());
    ASSERT_TRUE(achievements.value());
    // Without any progress the answer is still a value, with an empty list and a count of zero,
    // and not an absent one.
    EXPECT_TRUE(achievements.value()->list().isEmpty());
    EXPECT_EQ(achievements.value()->completed(), 0);
    EXPECT_FALSE(achievements.value()->disable());
    EXPECT_FALSE(achievements.onMainThread());
    const QJsonObject request = onlyRequest("/api/v4/achievements");
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(ownQueryOf(request), (QList<std::pair<QString, QString>>{}));

    // The list and the count are read from beginner_level inside meta_achievements, while
    // disable() comes from disable_prize_steps at the top level.
    const QJsonObject level{{"achievements", QJsonArray{"first_upload", "create_collection"}},
                            {"completed", 2}};
    answerNext("/api/v4/achievements", 200,
               QJsonObject{{"meta_achievements", QJsonObject{{"beginner_level", level}}},
                           {"disable_prize_steps", true}});
    AchievementsOutcome two;
    client().getUserAchievementsWithCompletion(two.completion());
    ASSERT_TRUE(two.wait());
    ASSERT_TRUE(two.value());
    EXPECT_EQ(two.value()->list(), (QStringList{"first_upload", "create_collection"}));
    EXPECT_EQ(two.value()->completed(), 2);
    EXPECT_TRUE(two.value()->disable());
}

TEST_F(NoticeEndpointsTest, AchievementAnswersThatFail)
{
    // Neither completed nor disable_prize_steps has a default: an answer that lacks one of them
    // fails as a whole, even if the rest is readable.
    const FailingAnswer rows[] = {
        {"server error", 502, R"({"error": "gateway"})", "Kivra.APIError.unknown", false},
        {"no disable_prize_steps", 200,
         R"({"meta_achievements": {"beginner_level": {"achievements": [], "completed": 0}}})",
         "Kivra.APIError.decodeError", true},
        {"no completed", 200, R"({"meta_achievements": {"beginner_level": {"achievements": []}},
                                  "disable_prize_steps": false})",
         "Kivra.APIError.decodeError", true},
        {"cut short", 200, R"({"meta_achievements": )", "Kivra.APIError.decodeError", true},
        {"empty", 200, "", "Kivra.APIError.decodeError", true},
    };
    for (const auto& row : rows) {
        freshAnalytics();
        // Set for the next request to this path, so it has to come before the call.
        rawNext("/api/v4/achievements", row.status, row.text);
        AchievementsOutcome achievements;
        client().getUserAchievements(achievements.completion());
        ASSERT_TRUE(achievements.wait()) << row.name;
        expectFailedOnce(achievements, row, QStringLiteral("getUserAchievements"));
        EXPECT_FALSE(achievements.value()) << row.name;
    }
}
