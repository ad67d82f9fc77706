// The REST client against the local service over loopback.
#include "foundation/KivraNotificationNames.h"
#include "platform/JobManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "service/APIServiceFixture.h"
#include "service/SecureTokenManager.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QJsonDocument>

// Adds to the service fixture a count of the posts that ask for a new sign-in. A test can then
// tell a refresh that was given up from one that succeeded, which the callers' answers alone do
// not show.
class VSKAPIv5ServiceTest : public APIServiceFixture
{
protected:
    // The service's record of a request holds a digest of the token under "sha256", not the token
    // itself. The expected value is built the same way: SHA-256 of the UTF-8 text, in hex, cut to
    // the first 12 digits. Both sides must cut at the same length or no comparison can match.
    static QString tokenHash(const QString& token)
    {
        return QString::fromLatin1(
            QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    }
    int authenticationRequiredPosts() const { return m_authRequired; }

    void SetUp() override
    {
        APIServiceFixture::SetUp();
        m_observer = NotificationCenter::defaultCenter().addObserver(
            KivraNotificationNames::AccountAuthenticationRequired,
            [this](const Notification&) { ++m_authRequired; });
    }
    void TearDown() override
    {
        // The observer's lambda holds this, so it is taken out before the fixture is torn down; a
        // later post would otherwise reach a test object that is gone.
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        APIServiceFixture::TearDown();
    }

private:
    // Atomic, so the count holds whichever thread the observer runs on while the test thread polls
    // it.
    std::atomic_int m_authRequired{0};
    NotificationCenter::Token m_observer = 0;
};

TEST_F(VSKAPIv5ServiceTest, RequestCarriesTokenHeadersAndOrganization)
{
    // Set before the call, because the organisation is expected in the query of the request that
    // goes out.
    UserDefaults::standard().setString(QStringLiteral("currentOrganizationId"), QStringLiteral("42"));
    call("GET", "/api/v4/account?client=mac");
    ASSERT_TRUE(waitForAll());
    const CallResult& answer = result(0);
    ASSERT_FALSE(answer.error.has_value());
    ASSERT_TRUE(answer.body.has_value());
    EXPECT_EQ(QJsonDocument::fromJson(*answer.body).object().value("id").toInt(), userId.toInt());
    // The completion runs off the application's main thread, so whatever a callback shares with
    // the test body needs an atomic, a lock or a wait.
    EXPECT_NE(answer.thread, QCoreApplication::instance()->thread());
    // Counts how often the completion ran. One request must be answered exactly once, however
    // often it was sent.
    EXPECT_EQ(*answer.calls, 1);

    const QJsonArray requests = recorded("/api/v4/account");
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests.first().toObject();
    EXPECT_EQ(request.value("method").toString(), QStringLiteral("GET"));
    EXPECT_EQ(request.value("authorization").toObject().value("sha256").toString(), tokenHash(accessToken));
    const QJsonObject headers = request.value("headers").toObject();
    EXPECT_EQ(headers.value("accept").toString(), QStringLiteral("application/json"));
    EXPECT_EQ(headers.value("content-type").toString(), QStringLiteral("application/json"));
    EXPECT_TRUE(headers.value("user-agent").toString().startsWith(QStringLiteral("Orvane/")));
    // The organisation goes after the query items the request had.
    const QJsonArray query = request.value("query").toArray();
    // Each query entry is a pair of name and value. The call's own client=mac stays at index 0 and
    // the added organization_id=42 follows at index 1.
    ASSERT_EQ(query.size(), 2);
    EXPECT_EQ(query.at(0).toArray().at(0).toString(), QStringLiteral("client"));
    EXPECT_EQ(query.at(1).toArray().at(0).toString(), QStringLiteral("organization_id"));
    EXPECT_EQ(query.at(1).toArray().at(1).toString(), QStringLiteral("42"));
}

// Several requests refused with 401 must lead to a single refresh: the first refusal starts it,
// the others wait for its result, and each is then sent again with the new token.
TEST_F(VSKAPIv5ServiceTest, FiveRefusedRequestsShareOneRefreshAndAllSendAgain)
{
    // Only the service forgets the token. The client still holds it and learns of the expiry from
    // the 401 answers, which is what sets off the refresh.
    ASSERT_EQ(TestHttp::postJson(hook("/__test/expire-access"),
                                 QJsonDocument(QJsonObject{{"access_token", accessToken}}))
                  .status,
              200);
    // Each path has its own last part, p0 to p4, and the service echoes it as "name", so an answer
    // handed to the wrong caller would show below.
    for (int i = 0; i < 5; ++i)
        call("GET", QStringLiteral("/api/v4/ping/p%1").arg(i));
    ASSERT_TRUE(waitForAll());

    EXPECT_EQ(recorded("/api/v5/refresh_token").size(), 1);
    const QString newToken = client().token();
    EXPECT_NE(newToken, accessToken);
    for (int i = 0; i < 5; ++i) {
        const CallResult& answer = result(size_t(i));
        EXPECT_FALSE(answer.error.has_value()) << i;
        EXPECT_EQ(
            QJsonDocument::fromJson(answer.body.value_or(QByteArray())).object().value("name").toString(),
            QStringLiteral("p%1").arg(i));
        EXPECT_EQ(*answer.calls, 1);
        // A request that left before the refresh is refused once with the old token and sent again with
        // the new one; one that a busy machine held back until the refresh was done goes out once.
        const QJsonArray sends = recorded(QStringLiteral("/api/v4/ping/p%1").arg(i));
        // Asserted before last() is used, which needs a non-empty array. The two permitted
        // histories are 401 then 200, or a single 200.
        ASSERT_GE(sends.size(), 1) << i;
        ASSERT_LE(sends.size(), 2) << i;
        if (sends.size() == 2) {
            EXPECT_EQ(sends.at(0).toObject().value("status").toInt(), 401) << i;
        }
        EXPECT_EQ(sends.last().toObject().value("status").toInt(), 200) << i;
        EXPECT_EQ(sends.last().toObject().value("authorization").toObject().value("sha256").toString(),
                  tokenHash(newToken))
            << i;
    }
    // The new pair is the account's and sits in the token file.
    const auto account = VeskAccountController::sharedController().account();
    // The client, the account and the token store each hold the token. They must agree after a
    // refresh, or a later request or start would use the expired one.
    EXPECT_EQ(account->token(), newToken);
    EXPECT_NE(account->refreshToken(), refreshToken);
    EXPECT_EQ(SecureTokenManager::shared().accessToken(userId).value_or(QString()), newToken);
    EXPECT_EQ(SecureTokenManager::shared().refreshToken(userId).value_or(QString()), account->refreshToken());
    // The refresh holds the job queue while it runs. If either state stayed on, later requests
    // would wait without end.
    EXPECT_FALSE(client().isRefreshing());
    EXPECT_FALSE(client().manager().isSuspended());
}

// When the refresh itself is refused, the waiting requests must still end, each with one error,
// and the user is asked to sign in.
TEST_F(VSKAPIv5ServiceTest, FailedRefreshReleasesTheQueuesAndAsksForSignIn)
{
    // Replaces the refresh token on the client's side only, so the service does not know the one
    // it is sent. This has to happen before the first call, whose 401 starts the refresh.
    VeskAccountController::sharedController().account()->setRefreshToken(
        QStringLiteral("no-such-refresh-token"));
    TestHttp::postJson(hook("/__test/expire-access"),
                       QJsonDocument(QJsonObject{{"access_token", accessToken}}));
    LogCapture log;
    call("GET", "/api/v4/ping/a");
    call("GET", "/api/v4/ping/b");
    ASSERT_TRUE(waitForAll());
    // The refused refresh is given up at once, and said so without its body.
    EXPECT_TRUE(
        log.has(QStringLiteral("[VSKAPIJob] Cancel: refresh_token - domain: Kivra.APIError.unauthorized"),
                spdlog::level::info));
    EXPECT_TRUE(
        log.has(QStringLiteral("[api] PUT: refresh_token - [redacted auth header]: "), spdlog::level::info));
    // Looks through all captured lines, not just the two above, since the refresh token could slip
    // into the log from any step of the job.
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.message.contains(QStringLiteral("no-such-refresh-token")))
            << line.message.toStdString();
    // Both callers get the same outcome: one callback with noResponse, rather than the 401 that
    // started it all.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(*result(i).calls, 1);
        ASSERT_TRUE(result(i).error.has_value());
        EXPECT_EQ(result(i).error->domain, QStringLiteral("Kivra.APIError.noResponse"));
    }
    // waitForAll covers only the callers' answers. The notification may be delivered after them,
    // so it is polled for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([this] { return authenticationRequiredPosts() > 0; }, 5000));
    EXPECT_EQ(recorded("/api/v5/refresh_token").size(), 1);
    EXPECT_FALSE(client().isRefreshing());
    EXPECT_FALSE(client().manager().isSuspended());
    // A failed refresh leaves the old token in place; it is not cleared.
    EXPECT_EQ(client().token(), accessToken);
}

// A refresh answered with 200 but with a body of the wrong shape counts as failed. Taking the
// status alone as success would put an empty or wrong token in use.
TEST_F(VSKAPIv5ServiceTest, RefreshAnswerThatDoesNotDecodeLeavesTheTokenAndAsksForSignIn)
{
    TestHttp::postJson(hook("/__test/expire-access"),
                       QJsonDocument(QJsonObject{{"access_token", accessToken}}));
    // failNext sets the next answer for a path, whatever its status. Here the ping is refused
    // because the token expired, and the refresh it starts then receives this 200 with an unusable
    // body.
    failNext("/api/v5/refresh_token", 200, QJsonObject{{"token", "only-top-level"}});
    call("GET", "/api/v4/ping/x");
    ASSERT_TRUE(waitForAll());
    EXPECT_EQ(*result(0).calls, 1);
    EXPECT_EQ(client().token(), accessToken);
    // At most one refresh for the job: the next refusal reaches the caller.
    EXPECT_EQ(recorded("/api/v5/refresh_token").size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return authenticationRequiredPosts() > 0; }, 5000));
}

// An HTTP error status is still an answer: the caller gets no error object, only the body, and has
// to look into it for the failure.
TEST_F(VSKAPIv5ServiceTest, ServerErrorsReachTheCallerWithTheirBody)
{
    LogCapture log;
    failNext("/api/v4/ping/err", 500, QJsonObject{{"errors", QJsonArray{"boom"}}});
    call("GET", "/api/v4/ping/err");
    ASSERT_TRUE(waitForAll());
    EXPECT_FALSE(result(0).error.has_value());
    EXPECT_TRUE(result(0).body.value_or(QByteArray()).contains("boom"));
    EXPECT_EQ(recorded("/api/v4/ping/err").size(), 1); // answers are not retried
    // A fresh installation's organisation is "0", and it rides on every request.
    const QString address = api().toString() + QStringLiteral("/api/v4/ping/err?organization_id=0");
    // The same answer is logged at two levels. The error line goes on after the address with " -
    // ", the info line is matched by its beginning.
    EXPECT_TRUE(log.has(QStringLiteral("[api] 500 - ") + address, spdlog::level::info));
    EXPECT_TRUE(
        log.has(QStringLiteral("[api] 500 - ") + address + QStringLiteral(" - "), spdlog::level::err));
    // One failed request makes one analytics event, with the status carried as text. The size is
    // asserted first because first() needs an entry.
    ASSERT_EQ(analytics->events().size(), 1);
    EXPECT_EQ(analytics->events().first().name, QStringLiteral("api_error_reported"));
    EXPECT_EQ(analytics->events().first().properties.value("statusCode").toString(), QStringLiteral("500"));
}

TEST_F(VSKAPIv5ServiceTest, LostConnectionsAreRetriedThenReportedOnce)
{
    // The HTTP stack may itself resend a request whose kept-alive connection
    // closed, so more faults are queued than the client's ten retries need.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(TestHttp::postJson(hook("/__test/drop-next"),
                                     QJsonDocument(QJsonObject{{"path", "/api/v4/ping/gone"}}))
                      .status,
                  200);
    LogCapture log;
    call("GET", "/api/v4/ping/gone");
    // Ten retries take time, so this wait has a far longer limit than the others.
    ASSERT_TRUE(waitForAll(30000));
    const QString address = api().toString() + QStringLiteral("/api/v4/ping/gone?organization_id=0");
    // Counted by the request's address, which keeps out the other "Retry:" line, the one that
    // carries the error code.
    EXPECT_EQ(log.startingWith(QStringLiteral("[VSKAPIJob] Retry: ") + address).size(), 10);
    // -1005 is the URL loading system's code for a lost network connection.
    EXPECT_TRUE(log.has(QStringLiteral("[VSKAPIJob] Retry: -1005 "), spdlog::level::err));
    EXPECT_TRUE(log.has(QStringLiteral("[VSKAPIJob] fail: NSURLErrorDomain -1005"), spdlog::level::err));
    EXPECT_TRUE(log.has(QStringLiteral("[api] error: "), spdlog::level::info));
    EXPECT_EQ(*result(0).calls, 1);
    ASSERT_TRUE(result(0).error.has_value());
    // The caller sees the client's own noResponse error; the underlying code appears only in the
    // log.
    EXPECT_EQ(result(0).error->domain, QStringLiteral("Kivra.APIError.noResponse"));
    // A lower bound, not an exact count: 1 + 10 = 11 sends come from the client, and resends by
    // the HTTP stack may add to them.
    EXPECT_GE(recorded("/api/v4/ping/gone").size(), 11); // the first send and ten retries
    // Faults that were queued but not used would hit later requests to this path, so they are
    // cleared from the service.
    TestHttp::send("DELETE", hook("/__test/faults"));
}

// A request for a foreign host must be turned down before it becomes a job, since every job
// carries the user's token.
TEST_F(VSKAPIv5ServiceTest, TheTokenNeverLeavesForAnotherHost)
{
    // Building the request for the other host succeeds; the refusal comes only when it is handed
    // to apiCallWith.
    HttpRequest request =
        client().defaultRequest(QUrl(QStringLiteral("https://elsewhere.example/api/v4/items")));
    std::optional<PlatformError> error;
    std::atomic_int calls{0};
    client().apiCallWith(request, std::nullopt, 4,
                         [&](std::optional<QByteArray>, std::optional<PlatformError> e) {
                             // The error is stored before the counter goes up. The test thread
                             // waits on the atomic counter, so once it sees 1 the error is
                             // complete and can be read.
                             error = e;
                             ++calls;
                         });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, QStringLiteral("Kivra.APIError.invalidURL"));
    // No job was queued, so there is nothing that could still be sent or retried later.
    EXPECT_EQ(client().manager().jobCount(), 0);
}

TEST_F(VSKAPIv5ServiceTest, SuppressingErrorsCoversOneRequestOnly)
{
    LogCapture log;
    // The flag works for one request and must be set before the call it is meant for.
    client().setSuppressNextError(true);
    call("GET", "/api/v4/ping/missing-one");
    failNext("/api/v4/ping/missing-two", 404);
    failNext("/api/v4/ping/missing-one", 404);
    call("GET", "/api/v4/ping/missing-two");
    ASSERT_TRUE(waitForAll());
    // Had the flag stayed on, the second request would have been silenced too and the count would
    // be 0.
    EXPECT_EQ(log.startingWith(QStringLiteral("[api] 404 response")).size(), 1);
    EXPECT_FALSE(client().suppressNextError());
}

// A 410 answer means the client is too old to be served: the user is signed out once, told to
// upgrade, and shown the window.
TEST_F(VSKAPIv5ServiceTest, RetiredClientSignsOutAndShowsTheWindow)
{
    failNext("/api/v4/ping/old", 410);
    call("GET", "/api/v4/ping/old");
    ASSERT_TRUE(waitForAll());
    // The window comes up apart from the caller's answer, so it is waited for separately. The
    // sign-out and the alert are checked only after that.
    ASSERT_TRUE(QTest::qWaitFor([this] { return services->windowsShown > 0; }, 5000));
    EXPECT_EQ(services->signOuts, 1);
    QMutexLocker locker(&services->lock);
    ASSERT_EQ(services->alerts.size(), 1);
    EXPECT_TRUE(services->alerts.first().startsWith(
        QStringLiteral("Your client has been deprecated, please upgrade to the latest version at ")));
}

// The body of a 422 decides what the user sees: the code "upgrade" posts a notification, the
// message of a duplicate is swallowed, and a list of errors becomes a notice.
TEST_F(VSKAPIv5ServiceTest, UnprocessableAnswersShowTheirNotice)
{
    QVariant upgradeObject;
    // The observer writes to a local variable, so it has to be removed before the test returns.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("showUpgradeWindowNotification"),
        [&](const Notification& n) { upgradeObject = n.object; });
    failNext("/api/v4/ping/plan", 422,
             QJsonObject{{"code", "upgrade"}, {"message", "File is larger than your plan allows"}});
    failNext("/api/v4/ping/dup", 422, QJsonObject{{"message", "Item Already Uploaded"}});
    failNext("/api/v4/ping/rule", 422, QJsonObject{{"errors", QJsonArray{"Name is too long"}}});
    call("GET", "/api/v4/ping/plan");
    call("GET", "/api/v4/ping/dup");
    call("GET", "/api/v4/ping/rule");
    ASSERT_TRUE(waitForAll());
    ASSERT_TRUE(QTest::qWaitFor([&] { return upgradeObject.isValid(); }, 5000));
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(upgradeObject.toMap().value("code").toString(), QStringLiteral("upgrade"));
    // The lock is taken anew for each poll and released in between, so that the code adding
    // notices can get in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QMutexLocker locker(&services->lock);
            return !services->notices.isEmpty();
        },
        10000));
    // The upgrade is one window, the prompt; a duplicate says nothing; a
    // refusal with its reasons shows them (queued in this order).
    QMutexLocker locker(&services->lock);
    // A notice is recorded as title and text joined by "|". This one has an empty title, hence the
    // leading bar.
    EXPECT_EQ(services->notices, QStringList{QStringLiteral("|Name is too long")});
}

// A sender that explains a refusal itself marks its call, and the client then logs the refusal but
// shows neither notice nor upgrade prompt.
TEST_F(VSKAPIv5ServiceTest, RefusalsToldByTheirSenderShowNoNoticeOfTheClient)
{
    std::atomic_int upgrades{0};
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("showUpgradeWindowNotification"), [&](const Notification&) { ++upgrades; });
    struct Case
    {
        const char* path;
        int status;
        QJsonObject body;
    };
    // One case for each way the client would otherwise speak up: the upgrade prompt, a list of
    // reasons, a plain message, and a 403 without a body.
    const Case cases[] = {
        {"/api/v4/ping/plan",
         422,
         {{"code", "upgrade"}, {"message", "File is larger than your plan allows"}}},
        {"/api/v4/ping/rule", 422, {{"errors", QJsonArray{"Name is too long"}}}},
        {"/api/v4/ping/said", 422, {{"message", "The file cannot be read"}}},
        {"/api/v4/ping/denied", 403, {}},
    };
    LogCapture log;
    // Marked first: an editor's save says why in its own window.
    for (const Case& c : cases) {
        failNext(c.path, c.status, c.body);
        // The last argument marks the call as one whose sender tells the user about a refusal.
        call("GET", c.path, std::nullopt, true);
    }
    ASSERT_TRUE(waitForAll());
    // Three of the four cases are 422 and one is 403, so the two counts together cover every
    // marked call.
    EXPECT_EQ(log.startingWith(QStringLiteral("[api] 422 response, told by its sender")).size(), 3);
    EXPECT_EQ(log.startingWith(QStringLiteral("[api] 403 response, told by its sender")).size(), 1);
    // The same answers unmarked still show the client's notices; those of the
    // marked ones, had there been any, were queued before them.
    for (const Case& c : cases) {
        // failNext holds for one answer only, so the same refusals have to be set up again for the
        // second round.
        failNext(c.path, c.status, c.body);
        call("GET", c.path);
    }
    ASSERT_TRUE(waitForAll());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QMutexLocker locker(&services->lock);
            // Four unmarked refusals give three notices and one upgrade prompt. Had the marked
            // round spoken as well, there would be six notices and two prompts.
            return services->notices.size() >= 3 && upgrades > 0;
        },
        10000));
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(upgrades, 1);
    QMutexLocker locker(&services->lock);
    QStringList notices = services->notices;
    // The answers may arrive in any order, so the list is sorted. The entry with the empty title
    // comes last because "|" sorts after the letters.
    notices.sort();
    EXPECT_EQ(notices,
              (QStringList{QStringLiteral("Access denied|Access was blocked to the requested resource."),
                           QStringLiteral("Something went wrong|The file cannot be read"),
                           QStringLiteral("|Name is too long")}));
    EXPECT_TRUE(services->alerts.isEmpty());
}

TEST_F(VSKAPIv5ServiceTest, AResetWaitsForAnAnswerItsCallerIsStillTaking)
{
    // The caller takes its time with the answer, on the network's thread; a
    // reset of the client meanwhile must wait for it, since the caller may
    // still reach the client (the drops list sets its paging there).
    std::atomic_bool entered{false};
    // Set at the very end of the callback, so it tells a callback that has returned from one that
    // has merely begun.
    std::atomic_bool finished{false};
    HttpRequest request = client().defaultRequest(client().endpointURL("/api/v4/ping/slow-caller"));
    request.method = QStringLiteral("GET");
    client().handOff(request, std::nullopt, 4, [&](std::optional<QByteArray>, std::optional<PlatformError>) {
        entered = true;
        // Keeps the callback busy long enough for the reset below to begin while it is still
        // running.
        QThread::msleep(300);
        finished = true;
    });
    // The reset must not start before the callback has been entered, or there would be no running
    // caller for it to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load(); }, 20000));
    VSKAPIv5::resetShared();
    // Checked at once and without polling: resetShared itself must not return until the callback
    // is done.
    EXPECT_TRUE(finished.load());
}
