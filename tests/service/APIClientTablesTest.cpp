// The fixed texts and settings of the REST client, as tables.
#include "platform/JobManager.h"
#include "service/APIError.h"
#include "service/ActionTypeCode.h"
#include "service/UUIDv7.h"
#include "service/VSKAPIv5.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

// Several tests set a token or a base address on the shared client. Dropping that client after
// each test keeps those settings from reaching the next one.
class APIClientTablesTest : public KivraTest
{
protected:
    void TearDown() override
    {
        VSKAPIv5::resetShared();
        KivraTest::TearDown();
    }
};

// Raw values 0 to 10 each map to a code whose error has that same number and its own domain text.
// The domain is compared exactly, including the "ApiError" spelling of 4 and 10 beside "APIError"
// in the other rows.
TEST_F(APIClientTablesTest, ErrorDomainsAndCodes)
{
    const struct
    {
        qint64 raw;
        const char* domain;
    } rows[] = {
        {0, "Kivra.APIError.unknown"},
        {1, "Kivra.APIError.noResponse"},
        {2, "Kivra.APIError.unauthorized"},
        {3, "Kivra.APIError.decodeError"},
        {4, "Kivra.ApiError.canceled"},
        {5, "Kivra.APIError.invalidURL"},
        {6, "Kivra.APIError.noData"},
        {7, "Kivra.APIError.noS3Details"},
        {8, "Kivra.APIError.notAuthenticated"},
        {9, "Kivra.APIError.noDrops"},
        {10, "Kivra.ApiError.noLogsConfigured"},
    };
    for (const auto& row : rows) {
        const auto code = APIError::codeFromRawValue(row.raw);
        // Has to be an ASSERT, since the optional is dereferenced on the next line.
        ASSERT_TRUE(code.has_value()) << row.raw;
        const PlatformError error = APIError::make(*code);
        EXPECT_EQ(error.domain, QLatin1String(row.domain));
        EXPECT_EQ(error.code, row.raw);
        EXPECT_TRUE(error.userInfo.isEmpty());
        // The description is built from the domain alone and uses the typographic apostrophe
        // U+2019. A plain one would not match.
        EXPECT_EQ(
            error.localizedDescription(),
            QStringLiteral("The operation couldn\u2019t be completed. (%1)").arg(QLatin1String(row.domain)));
    }
    // The values just outside the table, 11 and -1, give no code instead of falling back to
    // "unknown".
    EXPECT_FALSE(APIError::codeFromRawValue(11).has_value());
    EXPECT_FALSE(APIError::codeFromRawValue(-1).has_value());

    // This entry point takes the bare number and must give the same domain and code as the table
    // row for 4.
    const PlatformError plain = VSKAPIv5::errorForAPIErrorWithApiError(4);
    EXPECT_EQ(plain.domain, QStringLiteral("Kivra.ApiError.canceled"));
    EXPECT_EQ(plain.code, 4);
}

TEST_F(APIClientTablesTest, ActionTypeCodes)
{
    // The position in the list is the action type. "vi" stands at both 3 and 9, so a code cannot
    // always be turned back into one type.
    const QStringList expected = {"fu", "sc", "as", "vi", "av", "gi", "ag", "au", "bo", "vi"};
    for (int type = 0; type < expected.size(); ++type)
        EXPECT_EQ(ActionTypeCode::forActionType(type), expected.at(type)) << type;
    // Types beyond the table and negative ones fall back to "fu", the same code as type 0.
    EXPECT_EQ(ActionTypeCode::forActionType(12), QStringLiteral("fu"));
    EXPECT_EQ(ActionTypeCode::forActionType(-1), QStringLiteral("fu"));
}

TEST_F(APIClientTablesTest, TimeOrderedIdentifiers)
{
    // The third group must start with 7, the UUID version, and the fourth with 8, 9, a or b, the
    // standard variant bits. Only lower-case hex digits match.
    const QRegularExpression grouped(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString id = VSKAPIv5::generateUUID();
    EXPECT_TRUE(grouped.match(id).hasMatch()) << id.toStdString();

    // The first 48 bits are the time in milliseconds: 1700000000123 is 0x018bcfe5687b, split by
    // the grouping into 018bcfe5 and 687b. The 7 after them is the version.
    const QString known = UUIDv7::generateUUIDv7(true, 1700000000123ULL);
    EXPECT_TRUE(known.startsWith(QStringLiteral("018bcfe5-687b-7"))) << known.toStdString();
    // False leaves out the four hyphens, so the 36 characters become 32.
    EXPECT_EQ(UUIDv7::generateUUIDv7(false, 1700000000123ULL).size(), 32);

    const QString earlier = UUIDv7::generateUUIDv7(true, 1700000000123ULL);
    const QString later = UUIDv7::generateUUIDv7(true, 1700000000124ULL);
    // One millisecond apart, the two differ at 687b against 687c. Plain string comparison is
    // settled there, before the digits that follow the time can matter.
    EXPECT_LT(earlier, later);
}

// The account, refresh_token, login and password addresses are cut down to their last path part.
// The items address is kept whole, query included.
TEST_F(APIClientTablesTest, LoggableAddresses)
{
    const struct
    {
        const char* url;
        const char* shown;
    } rows[] = {
        {"https://kivra.example/api/v4/account", "account"},
        {"https://kivra.example/api/v5/refresh_token", "refresh_token"},
        {"https://kivra.example/api/v4/login", "login"},
        {"https://kivra.example/api/v4/password", "password"},
        {"https://kivra.example/api/v4/items?page=2&per_page=10",
         "https://kivra.example/api/v4/items?page=2&per_page=10"},
    };
    // A missing result is turned into an empty string, which matches no row and so fails the
    // comparison.
    for (const auto& row : rows)
        EXPECT_EQ(VSKAPIv5::loggableURL(QUrl(QString::fromLatin1(row.url))).value_or(QString()),
                  QLatin1String(row.shown));
    // An empty address gives no value at all, which callers must tell apart from an empty text.
    EXPECT_FALSE(VSKAPIv5::loggableURL(QUrl()).has_value());
}

TEST_F(APIClientTablesTest, RequestLogLinesNeverCarrySecrets)
{
    // Each request made here carries an authorization header, so every line checked below is built
    // from a request that has a token to leave out.
    auto request = [](const char* method, const char* url) {
        HttpRequest made;
        made.method = QString::fromLatin1(method);
        made.url = QUrl(QString::fromLatin1(url));
        made.setHeader("authorization", "secret-access-token");
        return made;
    };
    EXPECT_EQ(VSKAPIv5::requestLogLine(request("GET", "https://k.example/api/v4/account"), std::nullopt),
              QStringLiteral("[api] GET: account - [redacted auth header]: "));
    // The parameters are passed in but must not show up even in redacted form: the part before the
    // dash is only the short address.
    EXPECT_EQ(VSKAPIv5::requestLogLine(request("PUT", "https://k.example/api/v5/refresh_token"),
                                       QVariantMap{{"refresh_token", "r-secret"}}),
              QStringLiteral("[api] PUT: refresh_token - [redacted auth header]: "));
    // An empty parameter map on an ordinary address gives a line with neither "with params" nor
    // the dash.
    EXPECT_EQ(
        VSKAPIv5::requestLogLine(request("GET", "https://k.example/api/v4/items?page=1"), QVariantMap{}),
        QStringLiteral("[api] GET: https://k.example/api/v4/items?page=1 [redacted auth header]: "));
    // This DELETE without parameters yields an empty string, meaning there is nothing to log.
    EXPECT_TRUE(
        VSKAPIv5::requestLogLine(request("DELETE", "https://k.example/api/v4/items/abc"), std::nullopt)
            .isEmpty());
    // With an empty address the line is still written, leaving two spaces after the colon where
    // the address would stand.
    EXPECT_EQ(VSKAPIv5::requestLogLine(request("POST", ""), std::nullopt),
              QStringLiteral("[api] POST:  - [redacted auth header]: "));

    // Secrets sit both at the top level and inside the nested "security" map, so redaction has to
    // go down into nested maps while leaving the harmless "name" readable.
    const QString line = VSKAPIv5::requestLogLine(
        request("POST", "https://k.example/api/v4/items"),
        QVariantMap{{"name", "shot.png"},
                    {"key", "k-secret"},
                    {"password", "p-secret"},
                    {"security",
                     QVariantMap{{"token", "t-secret"}, {"jwt", "j-secret"}, {"access_token", "a-secret"}}}});
    EXPECT_TRUE(line.startsWith(QStringLiteral("[api] POST: https://k.example/api/v4/items with params ")));
    EXPECT_TRUE(line.endsWith(QStringLiteral(" - [redacted auth header]: ")));
    EXPECT_TRUE(line.contains(QStringLiteral("shot.png")));
    for (const char* secret :
         {"k-secret", "p-secret", "t-secret", "j-secret", "a-secret", "secret-access-token"})
        EXPECT_FALSE(line.contains(QLatin1String(secret))) << secret;
    // One for each of key, password, token, jwt and access_token. The "[redacted auth header]"
    // text is not counted, as its bracket does not close right after the word.
    EXPECT_EQ(line.count(QStringLiteral("[redacted]")), 5);
}

TEST_F(APIClientTablesTest, JobSettingsOfOrdinaryAndRefreshRequests)
{
    // The delay checked below is the unscaled one. The scale is a static setting that
    // APIServiceFixture lowers to 0.001, so it is set here explicitly.
    VSKAPIv5::setTimeScaleForTesting(1.0);
    auto& client = VSKAPIv5::shared();
    HttpRequest ordinary =
        client.defaultRequest(QUrl(QStringLiteral("https://kivra.example/api/v4/items?page=1")));
    // The queue is named after the last path part without its query, "items" here, and the tags
    // are that name followed by the identifier.
    const JobDescription items = client.describeJob(ordinary, 4, QStringLiteral("0190-uuid"));
    EXPECT_EQ(items.type(), QStringLiteral("VeskAPIJob"));
    EXPECT_EQ(items.queueName(), QStringLiteral("items"));
    EXPECT_EQ(items.priority(), 4);
    EXPECT_EQ(items.delay(), std::chrono::milliseconds(1000));
    EXPECT_EQ(items.retryLimit(), 10);
    EXPECT_EQ(items.tags(), (QStringList{"items", "0190-uuid"}));

    HttpRequest refresh =
        client.defaultRequest(QUrl(QStringLiteral("https://kivra.example/api/v5/refresh_token")));
    // Priority 4 is passed in but 8 comes out, and the retry limit is 3 instead of 10: a token
    // refresh overrides the ordinary settings.
    const JobDescription refreshJob = client.describeJob(refresh, 4, QString());
    EXPECT_EQ(refreshJob.queueName(), QStringLiteral("refresh_token"));
    EXPECT_EQ(refreshJob.priority(), 8);
    EXPECT_EQ(refreshJob.retryLimit(), 3);
    // An empty identifier still takes its place as the second tag, so the list keeps two entries.
    EXPECT_EQ(refreshJob.tags(), (QStringList{"refresh_token", ""}));

    // Without an address there is no path part to name the queue, so it becomes "default". The
    // priority passed in is kept, negative or not.
    const JobDescription noAddress = client.describeJob(HttpRequest{}, -8, QString());
    EXPECT_EQ(noAddress.queueName(), QStringLiteral("default"));
    EXPECT_EQ(noAddress.priority(), -8);
}

TEST_F(APIClientTablesTest, DefaultRequestHeaders)
{
    auto& client = VSKAPIv5::shared();
    // Set before the request is built, because defaultRequest writes the token into the headers.
    client.setToken(QStringLiteral("tok-123"));
    const HttpRequest request =
        client.defaultRequest(QUrl(QStringLiteral("https://kivra.example/api/v4/account")));
    // The exact count means that a header added to the defaults has to be added here too.
    EXPECT_EQ(request.headers.size(), 4);
    // The header holds the bare token, with no scheme word before it.
    EXPECT_EQ(request.header("authorization"), QByteArray("tok-123"));
    EXPECT_EQ(request.header("accept"), QByteArray("application/json"));
    EXPECT_EQ(request.header("content-type"), QByteArray("application/json"));
    EXPECT_TRUE(request.header("User-Agent").startsWith("Orvane/"));
    EXPECT_EQ(request.timeoutMs, 60000);
}

TEST_F(APIClientTablesTest, TokenGoesOnlyToTheServiceOrLoopback)
{
    auto& client = VSKAPIv5::shared();
    // This address decides which host and scheme are accepted, so it has to be set before the rows
    // are checked.
    client.setBaseURL(QStringLiteral("https://api.kivra.example"));
    const struct
    {
        const char* url;
        bool allowed;
    } rows[] = {
        {"https://api.kivra.example/api/v4/items", true},
        {"http://api.kivra.example/api/v4/items", false},
        {"https://evil.example/api/v4/items", false},
        {"https://api.kivra.example.evil.example/x", false},
        {"http://127.0.0.1:5000/api/v4/items", true},
        {"http://127.8.9.10/x", true},
        {"http://[::1]:8080/x", true},
        {"http://localhost:9/x", true},
        {"http://192.168.1.2/x", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(client.isAllowedDestination(QUrl(QString::fromLatin1(row.url))), row.allowed) << row.url;
}
