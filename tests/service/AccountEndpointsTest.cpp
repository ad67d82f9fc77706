// Sign-in, settings and organisation endpoints against the local service.
#include "foundation/UserNotification.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"
#include "service/AccountServiceFixture.h"
#include "service/Achievements.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using DictionaryOutcome = EndpointOutcome<std::optional<QVariantMap>>;
using ListOutcome = EndpointOutcome<std::optional<QVariantList>>;

// The tests typically start a call with the completion of an outcome object, wait for it, and then
// compare three things: the answer or error, the saved preferences, and the request as the local
// service recorded it. For failures, rawNext() queues a fixed answer for the next request to a
// path, so a row has to use up what it queued before the next row begins.
class AccountEndpointsTest : public AccountServiceFixture
{
protected:
    // Gives the form in which the service records a token: the first 12 hex digits, or 6 bytes, of
    // its SHA-256. This lets a test check which token was sent without the log holding the token
    // itself.
    static QString tokenHash(const QString& token)
    {
        return QString::fromLatin1(
            QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    }
};

TEST_F(AccountEndpointsTest, SignInStoresTheSessionAndAnswersTheAccount)
{
    // The user gets no plan directly, just one organisation with the business plan, so the plan
    // name and limits expected below have to come from that organisation.
    const QJsonObject user = signInNewUser(
        {{"organizations", QJsonArray{QJsonObject{{"hashid", "team-a"}, {"plan_code", "business"}}}},
         {"last_accessed_org_hashid", "team-a"}});
    const QString token = user.value("access_token").toString();
    const qint64 id = user.value("id").toInteger();
    // A different token is already set, so the test shows that the one passed to the call takes
    // its place. The organisation chosen before plays the same part for the query.
    client().setToken(QStringLiteral("stale-token"));
    VeskPreferences::setCurrentOrganizationId(QStringLiteral("org-chosen-before"));

    DictionaryOutcome signedIn;
    // The second argument tells a reload from a fresh sign-in. With false, the earlier
    // organisation is neither sent nor kept.
    client().logInWith(token, false, signedIn.completion());
    ASSERT_TRUE(signedIn.wait());

    ASSERT_FALSE(signedIn.error()) << signedIn.error()->debugDescription().toStdString();
    const QVariantMap account = signedIn.value().value_or(QVariantMap());
    EXPECT_EQ(account.value("jwt").toString(), token);
    EXPECT_EQ(account.value("id").toLongLong(), id);
    EXPECT_EQ(account.value("email").toString(), user.value("email").toString());
    EXPECT_EQ(account.value("confirmed"), QVariant(true));
    EXPECT_EQ(account.value("dashboard").toString(), api().toString() + QStringLiteral("/dashboard"));
    EXPECT_EQ(account.value("plan_name").toString(), "Business");
    EXPECT_EQ(account.value("plan_code").toString(), "business");
    EXPECT_EQ(account.value("recording").toLongLong(), 14400);
    EXPECT_EQ(account.value("gif").toLongLong(), 120);
    // The completion runs on a background thread, so a caller that touches the interface has to
    // switch threads itself.
    EXPECT_FALSE(signedIn.onMainThread());
    EXPECT_EQ(signedIn.calls(), 1);

    // The token given went out on the request, without the organisation chosen before.
    const QJsonObject request = onlyRequest("/api/v4/account");
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(request.value("authorization").toObject().value("sha256").toString(), tokenHash(token));
    EXPECT_TRUE(queryOf(request).isEmpty());
    EXPECT_EQ(request.value("body"), QJsonValue::Null);

    EXPECT_EQ(client().token(), token);
    // The stored choice moves from org-chosen-before to team-a, the organisation that the session
    // names as last used.
    EXPECT_EQ(VeskPreferences::currentOrganizationId(), "team-a");
    EXPECT_EQ(VeskPreferences::lastUserId(), id);

    // Reloading (older name, no token, update) asks as the organisation now chosen.
    DictionaryOutcome reloaded;
    // With no token given, the client uses the one stored by the sign-in above.
    client().logInWithToken(std::nullopt, true, reloaded.completion());
    ASSERT_TRUE(reloaded.wait());
    EXPECT_EQ(reloaded.value().value_or(QVariantMap()), account);
    const QJsonArray requests = recorded("/api/v4/account");
    // An ASSERT, because the next check reads the second entry of the list.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(queryOf(requests.at(1).toObject()),
              (QList<std::pair<QString, QString>>{{"organization_id", "team-a"}}));
}

TEST_F(AccountEndpointsTest, StoredOrganisationFollowsTheSession)
{
    // With no organisation named, a reload keeps the stored one and a fresh sign-in clears it. A
    // named one is stored even when the user's list does not hold it, as the "nowhere" row shows.
    const struct
    {
        const char* name;
        QJsonValue lastAccessed; // null: the session names none
        bool update;
        const char* organizationAfter;
    } rows[] = {
        {"no organisation named, reload", QJsonValue::Null, true, "kept-org"},
        {"no organisation named, fresh sign-in", QJsonValue::Null, false, ""},
        {"named but not among the user's", "nowhere", true, "nowhere"},
    };
    for (const auto& row : rows) {
        // Here the plan is set on the user and no organisation matches, so the name Pro and the
        // limit 3600 come from the user's own plan.
        signInNewUser({{"plan_code", "pro"}, {"last_accessed_org_hashid", row.lastAccessed}});
        VeskPreferences::setCurrentOrganizationId(QStringLiteral("kept-org"));
        DictionaryOutcome outcome;
        client().logInWith(std::nullopt, row.update, outcome.completion());
        ASSERT_TRUE(outcome.wait()) << row.name;
        const QVariantMap account = outcome.value().value_or(QVariantMap());
        EXPECT_EQ(account.value("plan_name").toString(), "Pro") << row.name;
        EXPECT_EQ(account.value("recording").toLongLong(), 3600) << row.name;
        // The answer carried a plan_code for team-a in the sign-in test. With no matching
        // organisation the key is left out rather than filled from the user's plan.
        EXPECT_FALSE(account.contains("plan_code")) << row.name;
        EXPECT_EQ(VeskPreferences::currentOrganizationId(), QLatin1String(row.organizationAfter)) << row.name;
    }
}

TEST_F(AccountEndpointsTest, CachesAreClearedBeforeTheCompletionOnlyForAnotherUser)
{
    const QString cached = VeskPath::uploadCacheDirectory() + QStringLiteral("/upload.png");
    ASSERT_TRUE(QDir().mkpath(VeskPath::uploadCacheDirectory()));
    // The file is written anew in both rounds, so the second does not depend on what the first
    // left behind.
    for (const bool sameUser : {true, false}) {
        QFile file(cached);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        // Sets who was signed in last. The service answers with userId, so the stored id plus one
        // makes the same answer look like a change of user.
        VeskPreferences::setCurrentUserId(sameUser ? userId.toLongLong() : userId.toLongLong() + 1);

        // Atomic, because the completion may run on another thread than the one that waits here.
        std::atomic_int calls{0};
        std::atomic_bool existedAtCompletion{false};
        client().logInWith(std::nullopt, true,
                           [&](std::optional<QVariantMap> account, std::optional<PlatformError>) {
                               // The file is looked for inside the completion and not after the
                               // wait, since a cache cleared slightly later would otherwise pass
                               // unnoticed.
                               existedAtCompletion = QFileInfo::exists(cached);
                               EXPECT_TRUE(account.has_value());
                               // Counted last: the waiting thread goes on as soon as this is above
                               // 0, and by then the result above has to be written.
                               ++calls;
                           });
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 20000));
        EXPECT_EQ(existedAtCompletion.load(), sameUser) << (sameUser ? "same user" : "another user");
        EXPECT_EQ(VeskPreferences::lastUserId(), userId.toLongLong());
    }
}

// The row with confirmed as 1 has the other fields in place, so the number alone makes it fail:
// true or false is required, and 1 is not converted. A 204 without a body also counts as a
// decoding failure, although its status is a success.
TEST_F(AccountEndpointsTest, AccountAnswersThatFailChangeNothing)
{
    // Reported: as a body that did not decode.
    const FailingAnswer rows[] = {
        {"server error", 500, R"({"errors": ["boom"]})", "Kivra.APIError.unknown", false},
        {"no jwt", 200, R"({"id": 5, "email": "x@example.test"})", "Kivra.APIError.decodeError", true},
        {"confirmed as 1", 200,
         R"({"jwt":"t","gif_recording_limit":1,"recording_limit":1,"confirmed":1,"dashboard_url":"http://x/d",
             "email":"e","plan_name":"p","id":5,"organizations":[]})",
         "Kivra.APIError.decodeError", true},
        {"cut short", 200, R"({"jwt": "t", "id": )", "Kivra.APIError.decodeError", true},
        {"empty", 204, "", "Kivra.APIError.decodeError", true},
    };
    for (const auto& row : rows) {
        // Created anew for each row, so the "[api] " line found below belongs to this row's
        // failure.
        LogCapture log;
        freshAnalytics();
        // Known values are set before the call, because a partly applied answer would show up as a
        // changed organisation or user id.
        VeskPreferences::setCurrentOrganizationId(QStringLiteral("kept-org"));
        VeskPreferences::setCurrentUserId(7);
        rawNext("/api/v4/account", row.status, row.text);
        DictionaryOutcome outcome;
        client().logInWith(std::nullopt, true, outcome.completion());
        ASSERT_TRUE(outcome.wait()) << row.name;
        expectFailedOnce(outcome, row, QStringLiteral("logInWith"));
        EXPECT_FALSE(outcome.value()) << row.name;
        EXPECT_FALSE(log.startingWith(QStringLiteral("[api] ")).isEmpty()) << row.name;
        // The failed answers include some that hold a jwt, so this shows that a token is not taken
        // over before the whole body has been accepted.
        EXPECT_EQ(client().token(), accessToken) << row.name;
        EXPECT_EQ(VeskPreferences::currentOrganizationId(), "kept-org") << row.name;
        EXPECT_EQ(VeskPreferences::lastUserId(), 7) << row.name;
    }
}

TEST_F(AccountEndpointsTest, SettingsAskForThisClientAndVersion)
{
    // A version that is missing or not text is left out of the query instead of being sent empty
    // or converted. The plus is a case of its own: sent as it is, it may be read as a space in a
    // query, so it has to be escaped to arrive as "7.1.0+dev".
    const struct
    {
        const char* name;
        QVariant version; // invalid: the build has none
        QList<std::pair<QString, QString>> query;
    } rows[] = {
        {"short version", QStringLiteral("6.2.1"), {{"client", "mac"}, {"version", "6.2.1"}}},
        {"no version", QVariant(), {{"client", "mac"}}},
        {"version that is no text", QVariant(621), {{"client", "mac"}}},
        {"version with a plus", QStringLiteral("7.1.0+dev"), {{"client", "mac"}, {"version", "7.1.0+dev"}}},
    };
    for (const auto& row : rows) {
        // Empties the service's request log, because onlyRequest() below expects a single settings
        // request and the earlier rows have made theirs.
        TestHttp::send("DELETE", hook("/__test/requests"));
        BuildInfo::overrideInfoValue(QStringLiteral("CFBundleShortVersionString"), row.version);
        DictionaryOutcome settings;
        client().getPusherSettingsWithCompletion(settings.completion());
        ASSERT_TRUE(settings.wait()) << row.name;
        EXPECT_FALSE(settings.error()) << row.name;
        const QVariantMap answer = settings.value().value_or(QVariantMap());
        EXPECT_EQ(answer.value("features").toMap().value("feature_direct_link"), QVariant(true)) << row.name;
        EXPECT_EQ(answer.value("pusher").toMap().value("app_key").toString(), "devkey") << row.name;
        EXPECT_FALSE(settings.onMainThread()) << row.name;

        const QJsonObject request = onlyRequest("/api/v4/settings");
        EXPECT_EQ(request.value("method").toString(), "GET") << row.name;
        auto query = queryOf(request);
        // An ASSERT, because taking the last item from an empty list is not allowed.
        ASSERT_FALSE(query.isEmpty()) << row.name;
        // organization_id has to come last. It is taken off here, so that the rows need to list
        // just the client and version, which are then compared in order.
        EXPECT_EQ(query.takeLast().first, "organization_id") << row.name;
        EXPECT_EQ(query, row.query) << row.name;
    }
}

TEST_F(AccountEndpointsTest, SettingsAnswersThatFail)
{
    const FailingAnswer rows[] = {
        {"not found", 404, R"({"error": "not found"})", "Kivra.APIError.unknown", false},
        {"refused again after a refresh", 401, R"({"errors": ["Authentication required"]})",
         "Kivra.APIError.unauthorized", false},
        {"a list", 200, "[1, 2]", "Kivra.APIError.decodeError", true},
        {"cut short", 200, R"({"features": {)", "Kivra.APIError.decodeError", true},
        {"empty", 200, "", "Kivra.APIError.decodeError", true},
    };
    for (const auto& row : rows) {
        freshAnalytics();
        rawNext("/api/v4/settings", row.status, row.text);
        // A first 401 makes the client refresh its token and send the request again, so a second
        // refusal must be queued. With one, the repeated request would get the normal answer and
        // succeed.
        if (row.status == 401) // the refreshed request is refused too
            rawNext("/api/v4/settings", row.status, row.text);
        // Counted before the call, since earlier rows have already added requests to the log.
        const auto before = recorded("/api/v4/settings").size();
        DictionaryOutcome settings;
        client().getPusherSettings(settings.completion());
        ASSERT_TRUE(settings.wait()) << row.name;
        if (row.status == 401) {
            // After its refresh the client fetches the settings once more by
            // itself; that fetch ends before the next row's answer is queued.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // Three more requests: the refused one, its repeat after the refresh, and the
                    // client's own fetch. The job count must also be 0, as a request can be
                    // recorded before its job has finished.
                    return recorded("/api/v4/settings").size() == before + 3 &&
                           client().manager().jobCount() == 0;
                },
                10000))
                << row.name;
        }
        expectFailedOnce(settings, row, QStringLiteral("getPusherSettings"));
        EXPECT_FALSE(settings.value()) << row.name;
    }
}

TEST_F(AccountEndpointsTest, OrganisationsListAndOne)
{
    signInNewUser({{"organizations", QJsonArray{QJsonObject{{"hashid", "team-a"}, {"plan_code", "business"}},
                                                QJsonObject{{"hashid", "team-b"}, {"plan_code", "pro"}}}},
                   {"last_accessed_org_hashid", "team-a"}});
    // Both calls are started before either is waited for, so their answers may arrive in either
    // order and each must reach its own completion.
    ListOutcome list;
    client().getUserOrganizationsWithCompletion(list.completion());
    DictionaryOutcome one;
    client().getUserOrganizationWithOrgId(QStringLiteral("team-b"), one.completion());
    ASSERT_TRUE(list.wait() && one.wait());

    ASSERT_FALSE(list.error());
    const QVariantList organizations = list.value().value_or(QVariantList());
    ASSERT_EQ(organizations.size(), 2);
    // The list wraps an organisation as an id with attributes, while the single answer further
    // down is flat, with hashid and limits at the top. The two shapes are not interchangeable for
    // callers.
    EXPECT_EQ(organizations.at(0).toMap().value("id").toString(), "team-a");
    EXPECT_EQ(organizations.at(1).toMap().value("attributes").toMap().value("plan_code").toString(), "pro");
    EXPECT_EQ(onlyRequest("/api/v5/organizations").value("method").toString(), "GET");

    ASSERT_FALSE(one.error());
    EXPECT_EQ(one.value().value_or(QVariantMap()).value("hashid").toString(), "team-b");
    EXPECT_EQ(
        one.value().value_or(QVariantMap()).value("limits").toMap().value("max_video_length").toLongLong(),
        3600);
    EXPECT_EQ(onlyRequest("/api/v4/organizations/team-b").value("method").toString(), "GET");
    EXPECT_FALSE(list.onMainThread());
    EXPECT_FALSE(one.onMainThread());
}

TEST_F(AccountEndpointsTest, OrganisationIdIsOnePathSegment)
{
    DictionaryOutcome odd;
    // The id holds characters that mean something in an address. Unescaped, the slashes and dots
    // would lead to another path, ? would start a query and # would cut off the rest.
    client().getUserOrganization(QStringLiteral("team a/../b?c#d"), odd.completion());
    ASSERT_TRUE(odd.wait());
    // The service knows no such organisation: a failure that keeps its status.
    EXPECT_EQ(odd.domain(), "Kivra.APIError.unknown");
    EXPECT_EQ(statusOf(odd.error()), 404);
    // The space becomes %20, the slashes %2F, ? becomes %3F and # becomes %23. The dots stay as
    // they are, which does no harm within a longer segment.
    EXPECT_EQ(onlyRequest("/api/v4/organizations/team%20a%2F..%2Fb%3Fc%23d").value("status").toInt(), 404);

    // Escaping does not help with these: an empty id would address the list itself, and "." or
    // ".." as a whole segment would be resolved to a different path. They are refused before a
    // request is made.
    for (const QString& unusable : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        DictionaryOutcome refused;
        client().getUserOrganization(unusable, refused.completion());
        EXPECT_EQ(refused.calls(), 1) << unusable.toStdString(); // at once, on the calling thread
        EXPECT_EQ(refused.domain(), "Kivra.APIError.invalidURL") << unusable.toStdString();
    }
    EXPECT_TRUE(nothingSentTo("/api/v4/organizations/") && nothingSentTo("/api/v4/organizations/.") &&
                nothingSentTo("/api/v4/organizations"));
}

// The rows about shape need the whole list to be valid: one entry that is no object fails the
// answer, instead of being skipped and giving a shorter list.
TEST_F(AccountEndpointsTest, OrganisationAnswersThatFail)
{
    const FailingAnswer rows[] = {
        {"server error", 503, R"({"error": "down"})", "Kivra.APIError.unknown", false},
        {"no organisations", 200, R"({"data": {}})", "Kivra.APIError.decodeError", true},
        {"an organisation that is no object", 200, R"({"data": {"organizations": [1]}})",
         "Kivra.APIError.decodeError", true},
        {"cut short", 200, R"({"data": {"organizations": [)", "Kivra.APIError.decodeError", true},
        {"empty", 200, "", "Kivra.APIError.decodeError", true},
    };
    for (const auto& row : rows) {
        freshAnalytics();
        rawNext("/api/v5/organizations", row.status, row.text);
        ListOutcome list;
        client().getUserOrganizations(list.completion());
        ASSERT_TRUE(list.wait()) << row.name;
        expectFailedOnce(list, row, QStringLiteral("getUserOrganizations"));
        EXPECT_FALSE(list.value()) << row.name;
    }

    // The single organisation needs an object, so even a well-formed but empty list is a decoding
    // failure.
    rawNext("/api/v4/organizations/team-x", 200, "[]");
    DictionaryOutcome one;
    client().getUserOrganization(QStringLiteral("team-x"), one.completion());
    ASSERT_TRUE(one.wait());
    EXPECT_EQ(one.domain(), "Kivra.APIError.decodeError");
}

TEST_F(AccountEndpointsTest, SignedOutOrganisationsFailAtOnceWhileSettingsStillGo)
{
    signOut();
    ListOutcome list;
    client().getUserOrganizations(list.completion());
    // Checked without a wait: the completion has run by the time the call returns, so callers must
    // be ready for it to come before their next line.
    EXPECT_EQ(list.calls(), 1);
    EXPECT_EQ(list.domain(), "Kivra.APIError.notAuthenticated");
    EXPECT_EQ(list.error()->code, 8);
    EXPECT_TRUE(nothingSentTo("/api/v5/organizations"));

    // Settings can be fetched without a session, so the same signed-out client still sends this
    // request.
    DictionaryOutcome settings;
    client().getPusherSettings(settings.completion());
    ASSERT_TRUE(settings.wait());
    EXPECT_EQ(recorded("/api/v4/settings").size(), 1);
}

TEST_F(AccountEndpointsTest, UnusableBaseAddressSendsNothing)
{
    // The space in the host makes the address invalid, so the calls fail while building their
    // request, before anything is queued.
    client().setBaseURL(QStringLiteral("http://exa mple"));
    // The endpoints answer with different value types, so each row wraps its call and passes on
    // just the error. completesOnMain records which thread the early failure is delivered on.
    const struct
    {
        const char* name;
        std::function<void(const std::function<void(std::optional<PlatformError>)>&)> start;
        bool completesOnMain;
    } rows[] = {
        {"account",
         [](auto done) { client().logInWith(std::nullopt, true, [done](auto, auto e) { done(e); }); }, false},
        {"settings", [](auto done) { client().getPusherSettings([done](auto, auto e) { done(e); }); }, false},
        {"organisations", [](auto done) { client().getUserOrganizations([done](auto, auto e) { done(e); }); },
         false},
        {"organisation",
         [](auto done) { client().getUserOrganization("team-a", [done](auto, auto e) { done(e); }); }, false},
        {"request link",
         [](auto done) {
             client().getRequestVideoURL("n", "m", "", false, std::nullopt, "video",
                                         [done](auto, auto e) { done(e); });
         },
         false},
        {"mark viewed",
         [](auto done) {
             UserNotification notice;
             notice.id = QStringLiteral("42");
             client().markNotificationViewed(notice, true, [done](auto, auto e) { done(e); });
         },
         false},
        {"achievements", [](auto done) { client().getUserAchievements([done](auto, auto e) { done(e); }); },
         true},
        {"notices",
         [](auto done) {
             client().getClientNotifications(false, std::nullopt, [done](auto, auto e) { done(e); });
         },
         true},
    };
    for (const auto& row : rows) {
        // Called from a background thread: the early failure comes at once
        // there, or on the main thread for the notices and achievements.
        std::atomic_int calls{0};
        // The completion may run on the main thread or on the background one, so what it writes is
        // atomic. The counter goes up last, after the thread and the error have been noted.
        std::atomic<QThread*> thread{nullptr};
        std::atomic_bool invalid{false};
        QThread* caller = nullptr;
        onBackgroundThread([&] {
            caller = QThread::currentThread();
            row.start([&](std::optional<PlatformError> error) {
                invalid =
                    error && error->domain == QLatin1String("Kivra.APIError.invalidURL") && error->code == 5;
                thread = QThread::currentThread();
                ++calls;
            });
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000)) << row.name;
        EXPECT_TRUE(invalid) << row.name;
        // The main thread is expected for achievements and notices. For the other rows it has to
        // be the very thread that made the call, not just some background thread.
        EXPECT_EQ(thread.load(), row.completesOnMain ? QCoreApplication::instance()->thread() : caller)
            << row.name;
        // Leaves time for a second completion to show up, since the wait above ends at the first
        // one.
        QTest::qWait(20);
        EXPECT_EQ(calls, 1) << row.name;
    }
    // A refused call must leave no job behind in the queue.
    EXPECT_EQ(client().manager().jobCount(), 0);
    client().setBaseURL(api().toString());
    EXPECT_TRUE(nothingSentTo("/api/v4/account"));
}
