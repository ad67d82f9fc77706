/*
 * Drives error reports and the machine profile from the calling side through to what the local
 * service recorded. Setup points the client at that service, installs the analytics client as the
 * reporter and empties the recorder; a test then triggers a report and polls the recorded calls
 * until one appears. The shared client and the analytics client outlive a test, so teardown clears
 * what setup and the tests put into them.
 */
#include "service/KivraCenterClient.h"
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"
#include "service/APIServiceFixture.h"
#include "service/AnalyticsSettings.h"
#include "service/VSKError.h"
#include "service/VeskSegmentClient.h"

#include <QJsonDocument>

namespace {
// Follows a dotted path one object at a time: "error.code" reads "error", then "code" inside it. A
// missing key or a value that is no object gives an undefined value, not a failure. Arrays cannot
// be crossed, so callers index them themselves.
QJsonValue at(const QJsonValue& value, const char* path)
{
    QJsonValue current = value;
    for (const auto& key : QString::fromUtf8(path).split(QLatin1Char('.')))
        current = current.toObject().value(key);
    return current;
}
} // namespace

// Error reports and the machine profile against the local service's recorders,
// through the analytics client as the application installs it.
class KivraCenterClientTest : public APIServiceFixture
{
protected:
    void SetUp() override
    {
        APIServiceFixture::SetUp();
        VeskPreferences::registerDefaults();
        AnalyticsSettings::registerDefaults();
        UserDefaults::standard().setString(QStringLiteral("baseurl"), api().toString());
        VeskSegmentClient::resetForTesting();
        VeskSegmentClient::setAttachmentLogProvider([] { return QStringLiteral("newest log lines\n"); });
        VeskSegmentClient::installAsReporter();
        // Reachability is kept by the shared client, and reports are dropped while it is false.
        KivraCenterClient::sharedClient().setReachable(true);
        // Emptied last, so that the exact counts below cover this test's calls alone.
        ASSERT_EQ(TestHttp::send("DELETE", hook("/__test/analytics")).status, 200);
    }
    void TearDown() override
    {
        KivraCenterClient::sharedClient().setProfileSource({});
        VeskSegmentClient::setAttachmentLogProvider({});
        VeskSegmentClient::resetForTesting();
        APIServiceFixture::TearDown();
    }
    // Asks the service anew on each call, which lets a wait poll it. The kind is put into the
    // query as it is, so it must need no escaping.
    QJsonArray calls(const QString& kind)
    {
        return TestHttp::get(hook(QStringLiteral("/__test/analytics?kind=") + kind))
            .json()
            .object()
            .value("calls")
            .toArray();
    }
};

TEST_F(KivraCenterClientTest, AnErrorReachesTheReportServiceWithItsContextAndTheLogs)
{
    PlatformError failure{QStringLiteral("KivraHTTPErrorDomain"), 404, {}, QStringLiteral("Request failed")};
    failure.userInfo.insert(VSKError::FailingResponseStatusKey, 404);
    HttpRequest request;
    request.method = QStringLiteral("POST");
    request.url = QUrl(QStringLiteral("https://kivra.example/api/v5/items"));
    request.body = R"({"name":"a","password":"p1"})";
    VSKError::errorWithError(failure, request, QStringLiteral("upload => start [Line 9]"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls("report-error").isEmpty(); }, 15000));
    const QJsonObject body = calls("report-error").at(0).toObject().value("body").toObject();
    EXPECT_EQ(at(body, "error.domain").toString(), "KivraHTTPErrorDomain");
    EXPECT_EQ(at(body, "error.code").toInt(), 404);
    EXPECT_EQ(at(body, "properties.type").toString(), "vesk.error.network");
    EXPECT_EQ(at(body, "properties.call_stack").toString(), "upload => start [Line 9]");
    EXPECT_EQ(at(body, "properties.Request_URL").toString(), "/api/v5/items");
    // Searches the whole report, so the password from the request body is found wherever it might
    // end up.
    EXPECT_FALSE(QJsonDocument(body).toJson().contains("p1"));
    EXPECT_EQ(at(body, "attachments").toArray().at(0).toObject().value("name").toString(), "output.log");

    // Unreachable: dropped, nothing more arrives.
    KivraCenterClient::sharedClient().setReachable(false);
    VSKError::errorWithError(failure, request, QStringLiteral("offline"));
    // Reachable again before the wait: a report that was held back instead of dropped could now
    // arrive and make the count 2.
    KivraCenterClient::sharedClient().setReachable(true);
    QTest::qWait(300); // a report would go now
    EXPECT_EQ(calls("report-error").size(), 1);
}

TEST_F(KivraCenterClientTest, TheSystemProfileIsSentOnlyWithAValidAccount)
{
    const QVariantMap profile{{"Model Id", "ThinkPad X1"}, {"Resolution", "2560 x 1440\n1920 x 1080"}};
    KivraCenterClient::sharedClient().setProfileSource([profile] { return profile; });

    EXPECT_EQ(KivraCenterClient::sharedClient().logSystemProfile(), profile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls("report-event").isEmpty(); }, 15000));
    const QJsonObject body = calls("report-event").at(0).toObject().value("body").toObject();
    EXPECT_EQ(body.value("name").toString(), "SystemProfile");
    EXPECT_EQ(body.value("properties").toObject(),
              (QJsonObject{{"Model Id", "ThinkPad X1"}, {"Resolution", "2560 x 1440\n1920 x 1080"}}));

    // The profile source stays set, so the missing account is what leaves the result without a
    // value.
    VeskAccountController::sharedController().setAccount(nullptr);
    EXPECT_FALSE(KivraCenterClient::sharedClient().logSystemProfile().has_value());
    QTest::qWait(300); // a report would go now
    EXPECT_EQ(calls("report-event").size(), 1);
}
