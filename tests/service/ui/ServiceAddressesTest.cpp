/*
 * Checks which address the sign-in page is loaded from and which links the sign-in view keeps to
 * itself. The address is worked out from two stored settings and the application's version, so
 * each row stores its settings first, asks for the address and compares the whole text. The same
 * address is then put to the navigation rule, because a page the view would send away could not be
 * shown in it.
 */
#include "service/ServiceAddresses.h"
#include "platform/BuildInfo.h"
#include "platform/UserDefaults.h"
#include "service/ui/signin/AuthWebPage.h"
#include "support/TestEnvironment.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace {

// An invalid QVariant leaves the setting absent, which differs from storing an empty text or a
// value of the wrong type; the rows cover all three for baseurl.
struct PageAddressCase
{
    const char* name;
    QVariant baseurl;      // invalid: not stored
    QVariant downloadsurl; // invalid: not stored
    QString expected;
};

// GoogleTest finds this by its name and prints the row's name in messages instead of the bytes of
// the struct.
void PrintTo(const PageAddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignInPageAddressTest : public KivraTest, public ::testing::WithParamInterface<PageAddressCase>
{
};

TEST_P(SignInPageAddressTest, FollowsTheStoredServiceAndEnvironment)
{
    // Fixed so that the version in the expected address does not depend on the build under test.
    BuildInfo::overrideInfoValue(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("7.1.0"));
    const PageAddressCase& c = GetParam();
    if (c.baseurl.isValid())
        UserDefaults::standard().setObject(QStringLiteral("baseurl"), c.baseurl);
    if (c.downloadsurl.isValid())
        UserDefaults::standard().setObject(QStringLiteral("downloadsurl"), c.downloadsurl);

    const QString address = ServiceAddresses::signInPageAddress();
    EXPECT_EQ(address, c.expected);
    // Whatever the host, the view keeps its own page.
    EXPECT_TRUE(AuthWebPage::staysInView(QUrl(address)));
}

// The part shared by all the expected addresses. It already holds a query, so the environment is
// appended with "&" and not "?".
const QString kPage = QStringLiteral("/webviews/login-kivra/index.html?version=7.1.0");

INSTANTIATE_TEST_SUITE_P(
    Environments, SignInPageAddressTest,
    ::testing::Values(
        PageAddressCase{"nothing_stored", {}, {}, QStringLiteral("https://kivra.example/downloads") + kPage},
        PageAddressCase{"local_service",
                        QStringLiteral("http://127.0.0.1:8080/"),
                        {},
                        QStringLiteral("http://127.0.0.1:8080/downloads") + kPage},
        PageAddressCase{"staging_base",
                        QStringLiteral("https://api.staging.kivra.example"),
                        {},
                        QStringLiteral("https://api.staging.kivra.example/downloads") + kPage +
                            QStringLiteral("&env=staging")},
        PageAddressCase{
            "empty_base", QStringLiteral(""), {}, QStringLiteral("https://kivra.example/downloads") + kPage},
        PageAddressCase{"base_not_a_text", 42, {}, QStringLiteral("https://kivra.example/downloads") + kPage},
        PageAddressCase{"own_download_host", QStringLiteral("https://staging.kivra.example"),
                        QStringLiteral("https://cdn.kivra.example/downloads/"),
                        QStringLiteral("https://cdn.kivra.example/downloads") + kPage +
                            QStringLiteral("&env=staging")}),
    [](const ::testing::TestParamInfo<PageAddressCase>& info) { return std::string(info.param.name); });

TEST(SignInNavigationRule, KeepsTheDownloadHostAndSendsEverythingElseAway)
{
    EXPECT_TRUE(AuthWebPage::staysInView(
        QUrl(QStringLiteral("http://127.0.0.1:1/downloads/webviews/login-kivra/login.js"))));
    EXPECT_TRUE(AuthWebPage::staysInView(QUrl(QStringLiteral("https://downloads.kivra.example/logo.svg"))));
    EXPECT_FALSE(AuthWebPage::staysInView(QUrl(QStringLiteral("https://kivra.example/password/reset"))));
    // A "/download" inside the query must not count; otherwise a link could stay in the view just
    // by naming such a path as its next step.
    EXPECT_FALSE(
        AuthWebPage::staysInView(QUrl(QStringLiteral("https://kivra.example/signup?next=/download"))));
}

} // namespace
