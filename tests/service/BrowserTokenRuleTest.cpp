/*
 * Checks which addresses may be opened in the browser with the account token attached, and what
 * the address looks like once the token is added. A table of settings and addresses drives
 * mayCarryToken, then withToken is tried with a token full of reserved characters, with a null
 * token and with a foreign host. The "baseurl" setting is state shared between table rows, so it
 * has to be reset before a row is judged.
 */
#include "service/BrowserTokenRule.h"

#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

struct TokenCase
{
    const char* baseurl; // the "baseurl" setting; null leaves it unset
    const char* address;
    bool carries;
};

class BrowserTokenRuleTest : public KivraTest
{
protected:
    LogCapture log;
};

TEST_F(BrowserTokenRuleTest, OnlyTheConfiguredServiceOverHttpsOrLoopbackGetsTheToken)
{
    // With the setting unset, kivra.example passes over https, in capitals too, while a subdomain,
    // a longer host that begins with it and a query that mentions it do not. A configured address
    // replaces that default: with staging set, kivra.example itself is refused.
    const TokenCase cases[] = {
        {nullptr, "https://kivra.example/plans", true},
        {nullptr, "https://KIVRA.example/plans", true},
        {nullptr, "http://kivra.example/plans", false},
        {nullptr, "https://staging.kivra.example/plans", false},
        {nullptr, "https://kivra.example.evil.test/plans", false},
        {nullptr, "https://evil.test/?h=kivra.example", false},
        {"https://staging.kivra.example", "https://staging.kivra.example/plans", true},
        {"https://staging.kivra.example", "https://kivra.example/plans", false},
        {"http://127.0.0.1:8080", "https://kivra.example/plans", false},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/plans", true},
        {nullptr, "http://127.0.0.1:9/plans", true},
        {nullptr, "http://localhost:9/plans", true},
        {nullptr, "https://[::1]:9/plans", true},
        {nullptr, "ftp://127.0.0.1/plans", false},
        {nullptr, "mailto:someone@kivra.example", false},
        {nullptr, "not an address", false},
    };
    for (const TokenCase& row : cases) {
        // The later loopback rows leave the setting unset, so without this they would run with the
        // address of the row before.
        TestEnvironment::resetSettings();
        if (row.baseurl)
            UserDefaults::standard().setObject(QStringLiteral("baseurl"), QString::fromUtf8(row.baseurl));
        EXPECT_EQ(BrowserTokenRule::mayCarryToken(QUrl(QString::fromUtf8(row.address))), row.carries)
            << row.address << " with baseurl " << (row.baseurl ? row.baseurl : "(unset)");
    }
}

TEST_F(BrowserTokenRuleTest, TheTokenIsPercentEncodedAsTheLastQueryValue)
{
    const QUrl address = BrowserTokenRule::withToken(QUrl(QStringLiteral("https://kivra.example/plans?a=1")),
                                                     QStringLiteral("x+y/z=w&v %"));
    // A bare "&" would end the value early, and form decoding reads "+" as a space, so both must
    // arrive escaped.
    EXPECT_EQ(address.toString(QUrl::FullyEncoded),
              QStringLiteral("https://kivra.example/plans?a=1&token=x%2By%2Fz%3Dw%26v%20%25"));
    // A null token adds no parameter at all, not even an empty "token=".
    EXPECT_EQ(BrowserTokenRule::withToken(QUrl(QStringLiteral("https://kivra.example/plans")), QString()),
              QUrl(QStringLiteral("https://kivra.example/plans")));
}

TEST_F(BrowserTokenRuleTest, AnotherHostOpensWithoutTheTokenAndSaysSo)
{
    const QString token = QStringLiteral("s3cr3t-t0k3n");
    const QUrl page(QStringLiteral("https://elsewhere.test/plans?utm_source=mac"));
    EXPECT_EQ(BrowserTokenRule::withToken(page, token), page);
    // The logged address stops before "?utm_source=mac", so the query stays out of the log.
    ASSERT_EQ(log.startingWith(QStringLiteral("[workspace] opening https://elsewhere.test/plans without the "
                                              "account token"))
                  .size(),
              1);
    EXPECT_FALSE(log.anyContains(token));
}

} // namespace
