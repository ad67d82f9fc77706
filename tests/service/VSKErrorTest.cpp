/*
 * Checks how a failed request becomes an application error, which message that error carries, and
 * whether and with what properties it is reported. The initWith functions only build an error,
 * while errorWithError also offers it for reporting and sendError reports it on demand. Reports
 * end in a recording analytics object that the tests read back. The fixture starts each test
 * reachable and signed in, because a report needs both. Account, reachability, last event and
 * reporter are shared by the whole process, so they are put back after each test.
 */
#include "service/VSKError.h"
#include "foundation/AnalyticsReporter.h"
#include "service/KivraCenterClient.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
// Builds a transport failure as the error code expects it, with the status both as the code and in
// userInfo. The body is added only when it is not null, so a call without one leaves the data key
// out altogether.
PlatformError httpFailure(int status, const QByteArray& body = {})
{
    PlatformError error{QStringLiteral("KivraHTTPErrorDomain"), status, {}, QStringLiteral("Request failed")};
    error.userInfo.insert(VSKError::FailingResponseStatusKey, status);
    if (!body.isNull())
        error.userInfo.insert(VSKError::FailingResponseDataKey, body);
    return error;
}
} // namespace

class VSKErrorTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        analytics = std::make_shared<RecordingAnalytics>();
        // Installed before anything can fail, so that the recorder sees every report of the test.
        AnalyticsReporter::install(analytics);
        // Reports go only while reachable and signed in.
        KivraCenterClient::sharedClient().setReachable(true);
        signIn();
    }
    void TearDown() override
    {
        VeskAccountController::sharedController().setAccount(nullptr);
        KivraCenterClient::sharedClient().setReachable(true);
        // Drops the last event kept by the shared client; otherwise it would travel with the error
        // reports of later tests.
        VeskSegmentClient::resetForTesting();
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }
    static void signIn()
    {
        VeskAccountController::sharedController().setAccount(
            std::make_shared<VSKAccount>(QStringLiteral("u1"), QStringLiteral("a@example.com"),
                                         QStringLiteral("token"), QStringLiteral("refresh")));
    }
    // Shared with the installed reporter, so the test can read what was recorded through its own
    // pointer.
    std::shared_ptr<RecordingAnalytics> analytics;
};

// Without a body the status picks the message, and 500 and 503 share one text. 418 has no text of
// its own, so it falls back to the failure's description, "Request failed", with a full stop
// added.
TEST_F(VSKErrorTest, MessagesByStatus)
{
    const struct
    {
        int status;
        const char* message;
    } rows[] = {
        {401, "Authentication required."}, {500, "Internal server error."},
        {503, "Internal server error."},   {400, "Bad request."},
        {403, "Action forbidden."},        {418, "Request failed."},
    };
    for (const auto& row : rows) {
        const VSKError error = VSKError::initWithError(httpFailure(row.status, QByteArray()));
        EXPECT_EQ(error.statusCode(), row.status);
        EXPECT_EQ(error.message(), QLatin1String(row.message)) << row.status;
    }
}

// A readable body takes precedence over the status. From JSON the text under "errors" is used, and
// other text is taken as it is. A full stop is added only where one is missing: "Name is too long"
// gains one, "plain words." does not get a second.
TEST_F(VSKErrorTest, MessageFromTheAnswerBody)
{
    EXPECT_EQ(VSKError::initWithApiError(httpFailure(422, R"({"errors":["Name is too long"]})")).message(),
              QStringLiteral("Name is too long."));
    EXPECT_EQ(VSKError::initWithApiError(httpFailure(422, "plain words.")).message(),
              QStringLiteral("plain words."));
    // Not UTF-8: the status decides.
    EXPECT_EQ(VSKError::initWithApiError(httpFailure(400, QByteArray("\xff\xfe", 2))).message(),
              QStringLiteral("Bad request."));
}

TEST_F(VSKErrorTest, WhatIsReported)
{
    // Server errors, refused sign-ins, forbidden actions and timeouts are expected in normal use,
    // so none of them makes a report.
    VSKError::errorWithError(httpFailure(500), QStringLiteral("here"));
    VSKError::errorWithError(httpFailure(401), QStringLiteral("here"));
    VSKError::errorWithError(httpFailure(403), QStringLiteral("here"));
    VSKError::errorWithError(PlatformError{PlatformError::UrlDomain, PlatformError::UrlTimedOut, {}, {}},
                             QStringLiteral("here"));
    // The third argument keeps this error from being reported. The same 404 without it is reported
    // just below.
    VSKError::errorWithError(httpFailure(404), QStringLiteral("here"), true);
    EXPECT_TRUE(analytics->errors().isEmpty());

    VSKError::errorWithError(httpFailure(404), QStringLiteral("file => function [Line 7]"));
    ASSERT_EQ(analytics->errors().size(), 1);
    const auto report = analytics->errors().first();
    // An error that was given no type of its own is reported as vesk.error.other, and the location
    // passed in arrives unchanged as call_stack.
    EXPECT_EQ(report.properties.value("type").toString(), QStringLiteral("vesk.error.other"));
    EXPECT_EQ(report.properties.value("call_stack").toString(), QStringLiteral("file => function [Line 7]"));

    // Offline or signed out, reportable errors are dropped.
    KivraCenterClient::sharedClient().setReachable(false);
    VSKError::errorWithError(httpFailure(500), QStringLiteral("offline"));
    KivraCenterClient::sharedClient().setReachable(true);
    VeskAccountController::sharedController().setAccount(nullptr);
    VSKError::errorWithError(httpFailure(500), QStringLiteral("signed out"));
    EXPECT_EQ(analytics->errors().size(), 1);
}

// The report's properties: later entries replace earlier ones, the last
// analytics event comes with its medium, and the reported error is the inner
// one or, without one, the type with code -1.
TEST_F(VSKErrorTest, ReportPropertiesCarryTheLastEventAndLetLaterEntriesWin)
{
    // No inner error is given, so the report sent at the end has to take its domain from the type.
    VSKError error = VSKError::initWithError(std::nullopt);
    error.setVeskErrorType(QStringLiteral("vesk.error.upload"));
    error.setMessage(QStringLiteral("own message"));
    error.setURLString(QStringLiteral("https://kivra.example/a"));

    // The medium is held apart from the event's properties and is merged into them as
    // campaign_medium only when the report is put together.
    auto event = VeskSegmentEvent::eventWithId(QStringLiteral("Drop Created"), {{"upload_source", "menu"}},
                                               VeskSegmentEvent::Source::medium(QStringLiteral("shortcut")));
    event.setEventId(QStringLiteral("ev-1"));

    // Only assembles the map and sends nothing, which is why the recorder still holds a single
    // report after sendError below.
    QVariantMap properties = KivraCenterClient::errorProperties(error, event);
    EXPECT_EQ(properties.value("type").toString(), "vesk.error.upload");
    EXPECT_EQ(properties.value("Request_URL_String").toString(), "https://kivra.example/a");
    EXPECT_EQ(properties.value("last_event_id").toString(), "ev-1");
    EXPECT_EQ(properties.value("last_event_properies").toMap(),
              (QVariantMap{{"upload_source", "menu"}, {"campaign_medium", "shortcut"}}));
    EXPECT_EQ(properties.value("message").toString(), "own message");

    // An event's own medium stays; no event, no event entries.
    event.setProperties({{"campaign_medium", "button"}});
    EXPECT_EQ(KivraCenterClient::errorProperties(error, event).value("last_event_properies").toMap(),
              (QVariantMap{{"campaign_medium", "button"}}));
    properties = KivraCenterClient::errorProperties(error, std::nullopt);
    EXPECT_FALSE(properties.contains("last_event_id"));
    EXPECT_FALSE(properties.contains("last_event_properies"));

    // Additional information named "type" wins over the type; "message" does not.
    VSKError overridden = VSKError::initWithError(std::nullopt);
    overridden.setVeskErrorType(QStringLiteral("vesk.error.other"));
    overridden.setMessage(QStringLiteral("the error's message"));
    // Both entries clash with properties of the error itself. "type" is written before the
    // additional information and gets replaced; "message" is written after it and stays.
    overridden.setAdditionalInfo({{"type", "from info"}, {"message", "from info"}});
    properties = KivraCenterClient::errorProperties(overridden, std::nullopt);
    EXPECT_EQ(properties.value("type").toString(), "from info");
    EXPECT_EQ(properties.value("message").toString(), "the error's message");

    // Sent through the client: the last event sent by the shared client goes along.
    VeskSegmentClient::sharedClient()->setLastEvent(event);
    ASSERT_TRUE(error.sendError());
    ASSERT_EQ(analytics->errors().size(), 1);
    const auto report = analytics->errors().first();
    EXPECT_EQ(report.report.domain, "vesk.error.upload");
    EXPECT_EQ(report.report.code, -1);
    EXPECT_EQ(report.properties.value("last_event_id").toString(), "ev-1");
}

// Wrapping does not nest: the outer error holds the original HTTP failure, not the application
// error around it. The status therefore stays readable, and the domain is still that of the
// transport.
TEST_F(VSKErrorTest, WrappingAnotherApplicationErrorTakesItsInnerError)
{
    const VSKError inner = VSKError::initWithError(httpFailure(404));
    const VSKError outer = VSKError::initWithError(inner);
    ASSERT_TRUE(outer.error().has_value());
    EXPECT_EQ(outer.error()->domain, QStringLiteral("KivraHTTPErrorDomain"));
    EXPECT_EQ(outer.statusCode(), 404);
}

// The details of a failed request go into the error and its report, so the values of secret fields
// and the headers must be left out on the way.
TEST_F(VSKErrorTest, RequestDetailsCarryNoSecretsAndNoHeaders)
{
    HttpRequest request;
    request.method = QStringLiteral("POST");
    request.url = QUrl(QStringLiteral("https://kivra.example/api/v4/items?x=1"));
    request.setHeader("authorization", "header-secret");
    // Secrets sit at three depths: at the top, in a nested object, and in an object inside a list.
    // Removing them has to follow both objects and arrays, while harmless fields such as "name"
    // stay.
    request.body = R"({"name":"a","password":"p1","nested":{"refresh_token":"r1","list":[{"jwt":"j1"}]}})";
    const VSKError error = VSKError::errorWithError(httpFailure(404), request, QStringLiteral("loc"));
    const QVariantMap info = error.additionalInfo();
    EXPECT_EQ(info.value("request").toString(), request.url.toString());
    // Only the path, without host or query. The full address, including x=1, is kept under
    // "request".
    EXPECT_EQ(info.value("Request_URL").toString(), QStringLiteral("/api/v4/items"));
    EXPECT_EQ(info.value("Request_Method").toString(), QStringLiteral("POST"));
    const QByteArray params = info.value("Request_Params").toByteArray();
    EXPECT_TRUE(params.contains("\"name\":\"a\""));
    for (const char* secret : {"p1", "r1", "j1", "header-secret"})
        EXPECT_FALSE(params.contains(secret)) << secret;
    // A 404 is a kind of error that gets reported, so building the error with its request has
    // already sent one report, which is searched for the header's value too.
    ASSERT_EQ(analytics->errors().size(), 1);
    for (auto it = analytics->errors().first().properties.cbegin();
         it != analytics->errors().first().properties.cend(); ++it)
        EXPECT_FALSE(it.value().toString().contains(QStringLiteral("header-secret")));
}

// A missing error is valid input and gives an object with empty texts and zero codes, so callers
// need not check before passing one on.
TEST_F(VSKErrorTest, NoErrorGivenStillMakesAnError)
{
    const VSKError error = VSKError::errorWithError(std::nullopt, QStringLiteral("loc"));
    EXPECT_TRUE(error.domain().isEmpty());
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.statusCode(), 0);
    EXPECT_TRUE(error.message().isEmpty());
    // The labels stay even when their values are empty, which leaves "Title: ." with nothing
    // between the space and the full stop.
    EXPECT_EQ(error.description(), QStringLiteral("Status code: 0. Title: . Message: "));
}
