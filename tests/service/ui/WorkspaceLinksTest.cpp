/*
 * Checks how page addresses of the service are built around an account token, and which of them
 * reach the browser carrying it. The two string builders, tokenAddress and addressWithToken, get
 * everything they need as arguments and are compared letter for letter with the expected text. The
 * opening functions also depend on shared state: the "baseurl" default and the account in the
 * shared VeskAccountController, so a test that expects a token sets the account before it opens
 * anything. BrowserDouble records what would have been opened, and LogCapture shows whether the
 * token leaked into a message.
 */
#include "service/WorkspaceLinks.h"
#include "platform/UserDefaults.h"
#include "service/VeskAccountController.h"
#include "service/ui/BrowserDouble.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

struct LinkCase
{
    const char* name;
    // Empty stands for a signed-out user; the expected address then goes straight to the page,
    // without the /mac step.
    QString token;
    QString path;
    // Ready-made name=value texts, added in list order.
    QStringList params;
    QString expected;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// parameter; without it the struct would be printed as raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkspaceTokenAddressTest : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(WorkspaceTokenAddressTest, IsBuiltLetterForLetter)
{
    const LinkCase& c = GetParam();
    EXPECT_EQ(
        WorkspaceLinks::tokenAddress(QStringLiteral("https://kivra.example"), c.token, c.path, c.params),
        c.expected);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores. The cases also pin the separator: with a token the texts join with & because
// /mac already has a query, while signed out "plans" starts one with ? and "plans?from=app"
// continues its own with &.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WorkspaceTokenAddressTest,
    ::testing::Values(
        LinkCase{
            "path_only",
            QStringLiteral("T0k"),
            QStringLiteral("plans"),
            {},
            QStringLiteral("https://kivra.example/mac?token=T0k&redirect_to=https://kivra.example/plans")},
        // Further texts are appended as they are, without percent-encoding.
        LinkCase{
            "with_params",
            QStringLiteral("T0k"),
            QStringLiteral("settings/billing"),
            {QStringLiteral("plan=pro"), QStringLiteral("note=two words")},
            QStringLiteral("https://kivra.example/mac?token=T0k&redirect_to=https://kivra.example/settings/"
                           "billing&plan=pro&note=two words")},
        // Signed out: the page itself, which asks the user to sign in.
        LinkCase{"signed_out",
                 QString(),
                 QStringLiteral("plans"),
                 {QStringLiteral("plan=pro")},
                 QStringLiteral("https://kivra.example/plans?plan=pro")},
        LinkCase{"signed_out_path_with_query",
                 QString(),
                 QStringLiteral("plans?from=app"),
                 {QStringLiteral("plan=pro")},
                 QStringLiteral("https://kivra.example/plans?from=app&plan=pro")}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(WorkspaceAddressWithToken, AppendsTheTokenOnlyWhenThereIsOne)
{
    EXPECT_EQ(WorkspaceLinks::addressWithToken(QStringLiteral("https://kivra.example/d/Ab3"),
                                               QStringLiteral("T0k")),
              QStringLiteral("https://kivra.example/d/Ab3?token=T0k"));
    // No token leaves the address as it was, rather than ending it with an empty "?token=".
    EXPECT_EQ(WorkspaceLinks::addressWithToken(QStringLiteral("https://kivra.example/d/Ab3"), QString()),
              QStringLiteral("https://kivra.example/d/Ab3"));
}

class WorkspaceOpenTest : public KivraTest
{
protected:
    void TearDown() override
    {
        // The controller is shared by the whole process, so an account left here would sign the
        // next test in.
        VeskAccountController::sharedController().setAccount(nullptr);
        KivraTest::TearDown();
    }
    BrowserDouble browser;
    LogCapture log;
};

TEST_F(WorkspaceOpenTest, OpensServicePagesWithTheAccountTokenAndNeverLogsIt)
{
    const QString token = QStringLiteral("4cc355t0k3n");
    // Stored with a trailing slash, yet the addresses expected below have a single slash before
    // "mac" and "plans".
    UserDefaults::standard().setString(QStringLiteral("baseurl"), QStringLiteral("http://127.0.0.1:8080/"));
    VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
        QStringLiteral("101"), QStringLiteral("a@example.test"), token, QStringLiteral("r")));

    ASSERT_TRUE(WorkspaceLinks::openURLWithToken(QStringLiteral("http://127.0.0.1:8080/d/Ab3")));
    ASSERT_TRUE(WorkspaceLinks::openWithToken(QStringLiteral("plans"), {QStringLiteral("plan=pro")}));

    // Stops the test before the indexing below could run past the end of the list.
    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(browser.opened[0].toString(), QStringLiteral("http://127.0.0.1:8080/d/Ab3?token=") + token);
    EXPECT_EQ(
        browser.opened[1].toString(),
        QStringLiteral("http://127.0.0.1:8080/mac?token=%1&redirect_to=http://127.0.0.1:8080/plans&plan=pro")
            .arg(token));
    EXPECT_FALSE(log.anyContains(token));
}

TEST_F(WorkspaceOpenTest, OpensOnlyWebAddresses)
{
    // With an account present, the refusals below can only come from the address itself, not from
    // a missing token.
    VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
        QStringLiteral("101"), QStringLiteral("a@example.test"), QStringLiteral("t"), QStringLiteral("r")));
    EXPECT_FALSE(WorkspaceLinks::openURLWithToken(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(WorkspaceLinks::openURLWithToken(QStringLiteral("javascript:alert(1)")));
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(WorkspaceOpenTest, ReportsABrowserThatCannotOpen)
{
    // No account is set here: the failure has to come from the browser, and it must be both
    // returned as false and logged as an error.
    browser.refuseToOpen();
    EXPECT_FALSE(WorkspaceLinks::openURLWithToken(QStringLiteral("https://kivra.example/d/Ab3")));
    EXPECT_TRUE(log.has(QStringLiteral("[workspace] the browser could not open"), spdlog::level::err));
}

// "View in browser" of a drop on another host must not hand that host the
// session: the token goes only to the configured service over https, or to a
// loopback host.
TEST_F(WorkspaceOpenTest, AddsTheTokenOnlyForTheServiceOverHttpsOrLoopback)
{
    const QString token = QStringLiteral("s3ss10n");
    UserDefaults::standard().setString(QStringLiteral("baseurl"), QStringLiteral("https://kivra.example/"));
    VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
        QStringLiteral("101"), QStringLiteral("a@example.test"), token, QStringLiteral("r")));
    struct Case
    {
        QString address;
        QString opened;
    };
    // Each row pairs an address with what the browser must get. A row that earns no token is still
    // opened, only unchanged. The loopback rows match neither the host nor the scheme of the
    // stored base address, so loopback counts on its own. An address with "?view=1" takes the
    // token after &.
    const Case cases[] = {
        {"https://kivra.example/d/Ab3", "https://kivra.example/d/Ab3?token=s3ss10n"},
        {"https://kivra.example/d/Ab3?view=1", "https://kivra.example/d/Ab3?view=1&token=s3ss10n"},
        {"http://127.0.0.1:9/d/Ab3", "http://127.0.0.1:9/d/Ab3?token=s3ss10n"},
        {"http://localhost:9/d/Ab3", "http://localhost:9/d/Ab3?token=s3ss10n"},
        // Same host without https, another host, a look-alike host.
        {"http://kivra.example/d/Ab3", "http://kivra.example/d/Ab3"},
        {"https://short.example/Ab3", "https://short.example/Ab3"},
        {"https://kivra.example.evil.test/d", "https://kivra.example.evil.test/d"},
    };
    for (const Case& c : cases) {
        // The double keeps collecting, so without this the size check and index 0 would look at
        // earlier cases.
        browser.opened.clear();
        ASSERT_TRUE(WorkspaceLinks::openURLWithToken(c.address)) << c.address.toStdString();
        ASSERT_EQ(browser.opened.size(), 1);
        EXPECT_EQ(browser.opened[0].toString(), c.opened) << c.address.toStdString();
    }
    EXPECT_TRUE(
        log.anyContains(QStringLiteral("opening https://short.example/Ab3 without the account token")));
    // Checked after the whole loop, so it also covers the cases that were opened with the token.
    EXPECT_FALSE(log.anyContains(token));
}

} // namespace
