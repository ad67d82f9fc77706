// The request-link endpoint against the local service.
#include "service/AccountServiceFixture.h"
#include "support/LogCapture.h"

using LinkOutcome = EndpointOutcome<std::optional<QUrl>>;

// The tests look at both ends of a call: what the completion received, through LinkOutcome, and
// what the service recorded for Path.
class RequestLinkEndpointTest : public AccountServiceFixture
{
protected:
    static const inline QString Path = QStringLiteral("/api/v5/request_contents");
};

// Each row pairs the call's arguments with the exact body expected. Whole objects are compared, so
// an extra key fails as well as a missing one: an empty custom id must leave out "custom_id", and
// in the third row "ignored.example" must not be sent because log collection is off.
TEST_F(RequestLinkEndpointTest, BodiesAsAsked)
{
    const struct
    {
        const char* name;
        bool collectLogs;
        QString customId;
        std::optional<QString> domain;
        QString contentType;
        QJsonObject body;
    } rows[] = {
        {"logs off, no id", false, QString(), std::nullopt, "video",
         QJsonObject{
             {"name", "Bug"}, {"message", "Show me"}, {"collect_logs", false}, {"content_type", "video"}}},
        {"logs on, with id and domain", true, "case-7", QStringLiteral("logs.example"), "image",
         QJsonObject{{"name", "Bug"},
                     {"message", "Show me"},
                     {"collect_logs", true},
                     {"custom_id", "case-7"},
                     {"log_collection_domain", "logs.example"},
                     {"content_type", "image"}}},
        {"logs off, domain left out", false, "case-8", QStringLiteral("ignored.example"), "file",
         QJsonObject{{"name", "Bug"},
                     {"message", "Show me"},
                     {"collect_logs", false},
                     {"custom_id", "case-8"},
                     {"content_type", "file"}}},
    };
    for (const auto& row : rows) {
        // Clears the requests recorded for the previous row, so that onlyRequest() meets this
        // row's alone.
        TestHttp::send("DELETE", hook("/__test/requests"));
        LogCapture log;
        LinkOutcome link;
        client().getRequestVideoURL("Bug", "Show me", row.customId, row.collectLogs, row.domain,
                                    row.contentType, link.completion());
        ASSERT_TRUE(link.wait()) << row.name;
        ASSERT_FALSE(link.error()) << row.name << ": " << link.error()->debugDescription().toStdString();
        ASSERT_TRUE(link.value()) << row.name;
        EXPECT_TRUE(link.value()->toString().startsWith(api().toString() + QStringLiteral("/r/")))
            << row.name;
        // The completion is expected on a thread other than the main one, so callers must not
        // touch main-thread objects in it directly.
        EXPECT_FALSE(link.onMainThread()) << row.name;

        const QJsonObject request = onlyRequest(Path);
        EXPECT_EQ(request.value("method").toString(), "POST") << row.name;
        EXPECT_EQ(request.value("body").toObject(), row.body) << row.name;
        // The flag follows "logs" without a space: the first row looks for "[RequestVideo] Collect
        // logsfalse allData: ". What comes after this prefix is the body as JSON.
        const QString line = QStringLiteral("[RequestVideo] Collect logs%1 allData: ")
                                 .arg(row.collectLogs ? QStringLiteral("true") : QStringLiteral("false"));
        // Must stop the test on failure, since first() below needs a non-empty list. The logged
        // text is parsed before comparing, so key order and spacing do not matter.
        ASSERT_EQ(log.startingWith(line).size(), 1) << row.name;
        EXPECT_EQ(QJsonDocument::fromJson(log.startingWith(line).first().message.mid(line.size()).toUtf8())
                      .object(),
                  row.body)
            << row.name;
    }
}

// With logs on and no domain, the client sends the request anyway, and it is the service's 422
// that becomes noLogsConfigured.
TEST_F(RequestLinkEndpointTest, LogsWithoutADomainAreRefusedByTheService)
{
    LinkOutcome link;
    client().getRequestVideoURLWithName("Bug", "Show me", QString(), true, std::nullopt, "video",
                                        link.completion());
    ASSERT_TRUE(link.wait());
    // An absent key would read as undefined, which is not equal to an empty string, so this also
    // proves that the key was sent.
    EXPECT_EQ(onlyRequest(Path).value("body").toObject().value("log_collection_domain"), QJsonValue(""));
    EXPECT_FALSE(link.value());
    EXPECT_EQ(link.domain(), "Kivra.ApiError.noLogsConfigured");
    EXPECT_EQ(link.error()->code, 10);
    EXPECT_EQ(statusOf(link.error()), 422);
}

// Feeds prepared answers to the client and checks the resulting error. Domains are compared
// exactly, and their spelling differs: "Kivra.ApiError" for noLogsConfigured, "Kivra.APIError" for
// the others.
TEST_F(RequestLinkEndpointTest, AnswersMapToTheLinkErrors)
{
    const QJsonObject linked{
        {"data",
         QJsonObject{{"request_content",
                      QJsonObject{{"links", QJsonObject{{"request_link", "https://kivra.example/r/1"}}}}}}}};
    const auto text = [](const QJsonObject& object) { return QJsonDocument(object).toJson(); };
    QJsonObject withErrors = linked;
    // Even a null "errors" counts: the first row expects noLogsConfigured although the answer has
    // status 200 and a usable link.
    withErrors.insert("errors", QJsonValue::Null);
    const QJsonObject noLink{
        {"data", QJsonObject{{"request_content", QJsonObject{{"links", QJsonObject{}}}}}}};
    const QJsonObject noLinks{{"data", QJsonObject{{"request_content", QJsonObject{}}}}};
    const struct
    {
        const char* name;
        int status;
        QByteArray text;
        const char* domain;
        int code;
        int keptStatus;
        // Whether an "[Error] " line is expected in the log. The same decodeError can come with or
        // without one: an empty "links" object logs nothing, while a missing "links", an empty
        // address or JSON cut short does.
        bool decodeLogged;
    } rows[] = {
        {"errors beside a link", 200, text(withErrors), "Kivra.ApiError.noLogsConfigured", 10, 0, false},
        {"no link", 200, text(noLink), "Kivra.APIError.decodeError", 3, 0, false},
        {"no links", 200, text(noLinks), "Kivra.APIError.decodeError", 3, 0, true},
        {"link that is no address", 200, R"({"data":{"request_content":{"links":{"request_link":""}}}})",
         "Kivra.APIError.decodeError", 3, 0, true},
        {"cut short", 200, R"({"data": {"request_content": )", "Kivra.APIError.decodeError", 3, 0, true},
        {"server error with a link", 500, text(linked), "Kivra.APIError.noResponse", 1, 500, false},
        {"server error", 503, R"({"error": "down"})", "Kivra.APIError.noResponse", 1, 503, false},
    };
    for (const auto& row : rows) {
        LogCapture log;
        // Set before the call, so that the client's request gets this status and text as its
        // answer.
        rawNext(Path, row.status, row.text);
        LinkOutcome link;
        client().getRequestVideoURL("Bug", "Show me", QString(), false, std::nullopt, "video",
                                    link.completion());
        ASSERT_TRUE(link.wait()) << row.name;
        // Leaves time for a wrongly repeated completion to arrive, so the count below can catch
        // it.
        QTest::qWait(20);
        EXPECT_EQ(link.calls(), 1) << row.name;
        EXPECT_FALSE(link.value()) << row.name;
        EXPECT_EQ(link.domain(), QLatin1String(row.domain)) << row.name;
        EXPECT_EQ(link.error()->code, row.code) << row.name;
        // The HTTP status survives only for the server errors, 500 and 503; errors found in a 200
        // answer carry 0. The 500 row holds a valid link, so the status has to win over the body.
        EXPECT_EQ(statusOf(link.error()), row.keptStatus) << row.name;
        EXPECT_EQ(log.has(QStringLiteral("[Error] "), spdlog::level::err), row.decodeLogged) << row.name;
    }
}

TEST_F(RequestLinkEndpointTest, LostAnswerIsNoResponseNotTheNetworkError)
{
    // Each post arms one dropped answer; with 40 armed, repeated attempts by the client would be
    // dropped too.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(
            TestHttp::postJson(hook("/__test/drop-next"), QJsonDocument(QJsonObject{{"path", Path}})).status,
            200);
    LinkOutcome link;
    client().getRequestVideoURL("Bug", "Show me", QString(), false, std::nullopt, "video", link.completion());
    ASSERT_TRUE(link.wait(30000));
    EXPECT_EQ(link.domain(), "Kivra.APIError.noResponse");
    // No answer arrived, so there is no HTTP status to keep.
    EXPECT_EQ(statusOf(link.error()), 0);
    // Removes the drops that were not used up, which could otherwise hit later requests.
    TestHttp::send("DELETE", hook("/__test/faults"));
}

TEST_F(RequestLinkEndpointTest, SignedOutOrWithoutCompletion)
{
    signOut();
    LinkOutcome refused;
    client().getRequestVideoURL("Bug", "Show me", QString(), false, std::nullopt, "video",
                                refused.completion());
    // Checked without wait(): the refusal has to come before getRequestVideoURL returns.
    EXPECT_EQ(refused.calls(), 1); // at once
    EXPECT_EQ(refused.domain(), "Kivra.APIError.unauthorized");
    EXPECT_EQ(refused.error()->code, 2);
    EXPECT_TRUE(nothingSentTo(Path));

    // Signed in again, a caller that wants no answer still makes the link.
    signInNewUser({});
    client().getRequestVideoURL("Bug", "Show me", QString(), false, std::nullopt, "video", nullptr);
    // With no completion to wait for, the service's record is polled for up to 20 s. Exactly one
    // request, answered with 200, is accepted.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            const QJsonArray requests = recorded(Path);
            return requests.size() == 1 && requests.first().toObject().value("status").toInt() == 200;
        },
        20000));
}
