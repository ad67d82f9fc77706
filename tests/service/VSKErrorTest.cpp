#include "VSKError.h"
#include "AnalyticsReporter.h"
#include "RecordingAnalytics.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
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
        AnalyticsReporter::install(analytics);
    }
    void TearDown() override
    {
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }
    std::shared_ptr<RecordingAnalytics> analytics;
};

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
    VSKError::errorWithError(httpFailure(500), QStringLiteral("here"));
    VSKError::errorWithError(httpFailure(401), QStringLiteral("here"));
    VSKError::errorWithError(httpFailure(403), QStringLiteral("here"));
    VSKError::errorWithError(PlatformError{PlatformError::UrlDomain, PlatformError::UrlTimedOut, {}, {}},
                             QStringLiteral("here"));
    VSKError::errorWithError(httpFailure(404), QStringLiteral("here"), true);
    EXPECT_TRUE(analytics->errors().isEmpty());

    VSKError::errorWithError(httpFailure(404), QStringLiteral("file => function [Line 7]"));
    ASSERT_EQ(analytics->errors().size(), 1);
    const auto report = analytics->errors().first();
    EXPECT_EQ(report.properties.value("type").toString(), QStringLiteral("vesk.error.other"));
    EXPECT_EQ(report.properties.value("call_stack").toString(), QStringLiteral("file => function [Line 7]"));
}

TEST_F(VSKErrorTest, WrappingAnotherApplicationErrorTakesItsInnerError)
{
    const VSKError inner = VSKError::initWithError(httpFailure(404));
    const VSKError outer = VSKError::initWithError(inner);
    ASSERT_TRUE(outer.error().has_value());
    EXPECT_EQ(outer.error()->domain, QStringLiteral("KivraHTTPErrorDomain"));
    EXPECT_EQ(outer.statusCode(), 404);
}

TEST_F(VSKErrorTest, RequestDetailsCarryNoSecretsAndNoHeaders)
{
    HttpRequest request;
    request.method = QStringLiteral("POST");
    request.url = QUrl(QStringLiteral("https://kivra.example/api/v4/items?x=1"));
    request.setHeader("authorization", "header-secret");
    request.body = R"({"name":"a","password":"p1","nested":{"refresh_token":"r1","list":[{"jwt":"j1"}]}})";
    const VSKError error = VSKError::errorWithError(httpFailure(404), request, QStringLiteral("loc"));
    const QVariantMap info = error.additionalInfo();
    EXPECT_EQ(info.value("request").toString(), request.url.toString());
    EXPECT_EQ(info.value("Request_URL").toString(), QStringLiteral("/api/v4/items"));
    EXPECT_EQ(info.value("Request_Method").toString(), QStringLiteral("POST"));
    const QByteArray params = info.value("Request_Params").toByteArray();
    EXPECT_TRUE(params.contains("\"name\":\"a\""));
    for (const char* secret : {"p1", "r1", "j1", "header-secret"})
        EXPECT_FALSE(params.contains(secret)) << secret;
    ASSERT_EQ(analytics->errors().size(), 1);
    for (auto it = analytics->errors().first().properties.cbegin();
         it != analytics->errors().first().properties.cend(); ++it)
        EXPECT_FALSE(it.value().toString().contains(QStringLiteral("header-secret")));
}

TEST_F(VSKErrorTest, NoErrorGivenStillMakesAnError)
{
    const VSKError error = VSKError::errorWithError(std::nullopt, QStringLiteral("loc"));
    EXPECT_TRUE(error.domain().isEmpty());
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.statusCode(), 0);
    EXPECT_TRUE(error.message().isEmpty());
    EXPECT_EQ(error.description(), QStringLiteral("Status code: 0. Title: . Message: "));
}
