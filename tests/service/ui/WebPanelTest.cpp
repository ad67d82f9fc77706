/*
 * Runs the web panel in a real web view against pages of a local service and checks where each
 * navigation ends: in the panel, in the browser, at the URL command, or refused. The panel reaches
 * its surroundings through a set of actions, which the fixture replaces with counters for closing
 * the panel and hiding the window. Tests open the panel, click links by script and compare the
 * counters with the browser, service and log doubles. Secrets placed in the addresses are then
 * searched for in the log. The token and the load limit are shared by the process and are reset
 * after each test.
 */
#include "foundation/ui/windows/FullPanelWebView.h"
#include "service/VSKAPIv5.h"
#include "service/ui/SignInTestSupport.h"
#include "service/ui/SilentServer.h"
#include "service/ui/signin/FullPanelWebViewController.h"

#include <QJsonArray>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

const QString kStepsPath = QStringLiteral("/downloads/webviews/prize-steps/index.html");

// The web panel against the local service's onboarding-steps page, in a
// window of its own; what it asks of the main window is counted.
class WebPanelTest : public WebViewTest
{
protected:
    void TearDown() override
    {
        // The panel goes first, since its actions point back into this fixture and its counters.
        window.reset();
        // The API object is shared, so a token left in it would end up in the dashboard address of
        // a later test.
        VSKAPIv5::shared().setToken(QString());
        FullPanelWebViewController::setLoadTimeLimit(FullPanelWebViewController::DefaultLoadTimeLimit);
        WebViewTest::TearDown();
    }

    WebPanelScreen::Actions countingActions()
    {
        WebPanelScreen::Actions actions;
        actions.togglePanel = [this] { ++toggles; };
        actions.hideWindow = [this] { ++hides; };
        // The fallback for a dashboard without a usable service address. It has to be a valid URL
        // here, though the pages used in these tests come from the local service or the silent
        // server.
        actions.webAppAddress = [] { return QUrl(QStringLiteral("http://127.0.0.1:1/webapp")); };
        return actions;
    }

    // Makes the panel with the address (none: the dashboard) and shows it.
    FullPanelWebViewController& openPanel(const std::optional<QString>& url, bool waitForPage = true)
    {
        // Opening a second panel in the same test replaces the window and so deletes the panel
        // before it. References from an earlier call are invalid after that.
        window = std::make_unique<QWidget>();
        window->resize(375, 400);
        auto* layout = new QVBoxLayout(window.get());
        panel = new FullPanelWebViewController(countingActions(), window.get());
        // The address is given before the window is shown. With none given, the panel works out
        // the dashboard address itself.
        if (url)
            panel->setUrl(*url);
        layout->addWidget(panel);
        EXPECT_EQ(panel->webview(), nullptr) << "the web view is made in the window that shows it";
        window->show();
        EXPECT_NE(panel->webview(), nullptr);
        std::optional<bool> loaded;
        QObject::connect(panel->webview(), &QWebEngineView::loadFinished, panel,
                         [&loaded](bool ok) { loaded = ok; });
        // Tests with an address that cannot load pass false here, because the checks in this block
        // demand a successful load.
        if (waitForPage) {
            EXPECT_TRUE(spinUntil([&loaded] { return loaded.has_value(); }, 30000))
                << "the page did not load";
            EXPECT_TRUE(loaded.value_or(false)) << "the page failed to load";
        }
        return *panel;
    }

    // The token is a recognisable text, so that a search through the log can show whether the
    // address was written there in full.
    QString stepsAddress() const
    {
        return at(kStepsPath + QStringLiteral("?token=secret-abc&version=7.1.0")).toString();
    }

    void clickLink(const QString& id) { clickElement(panel->webview(), id); }

    // Counts every opened event so far, so a repeat caused by a reload would show as 2.
    int openedEvents() const
    {
        int count = 0;
        for (const auto& event : analytics->events())
            count += event.name == QStringLiteral("user_achievements_opened") ? 1 : 0;
        return count;
    }

    std::unique_ptr<QWidget> window;
    FullPanelWebViewController* panel = nullptr;
    int toggles = 0;
    int hides = 0;
    BrowserDouble browser;
    LogCapture log;
};

TEST_F(WebPanelTest, ShowsThePageItWasGivenSilentlyWithItsHeadersAndTheOpenedEvent)
{
    FullPanelWebViewController& c = openPanel(stepsAddress());
    c.setHeaderText(QStringLiteral("Onboarding Progress"));
    c.setSubheaderText(QStringLiteral("2 / 6 completed"));

    EXPECT_EQ(c.webview()->url(), QUrl(stepsAddress()));
    EXPECT_EQ(evaluate(c.webview(), QStringLiteral("document.title")).toString(),
              QStringLiteral("Onboarding progress"));
    EXPECT_EQ(c.headerLabel()->text(), QStringLiteral("Onboarding Progress"));
    EXPECT_EQ(c.subheaderLabel()->text(), QStringLiteral("2 / 6 completed"));
    EXPECT_NE(c.rootView(), nullptr);
    EXPECT_EQ(openedEvents(), 1);
    // The page's own load went nowhere else and closed nothing.
    spinFor(300);
    EXPECT_TRUE(browser.opened.isEmpty());
    // Both counters can only grow, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(toggles + hides, 0);
    EXPECT_TRUE(services->handled.isEmpty());
    // Shown again: the page is reloaded, still silently, and counted once.
    window->hide();
    window->show();
    spinFor(1000);
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_EQ(toggles + hides, 0);
    EXPECT_EQ(openedEvents(), 1);
    EXPECT_FALSE(log.anyContains(QStringLiteral("secret-abc")));
}

// What each link of the page does once the page is up.
TEST_F(WebPanelTest, LinksOfThePageGoToTheBrowserRunTheFlyoutOrAreRefused)
{
    struct Row
    {
        const char* link;
        bool hideOnNavigation;
        const char* browserOpens; // empty: nothing
        int toggles;
        int hides;
        bool flyoutRuns;
        bool logsRefusal;
    };
    // Both flyout links must arrive as the same orvane address and close the panel once. The help
    // link appears twice to show that the window is hidden only when the option asks for it, while
    // the browser opens either way. The last two links must have no outward effect, and of these
    // the command must also leave a refusal in the log.
    const Row rows[] = {
        {"flyout-orvane", true, "", 1, 0, true, false},
        {"flyout-kivra", true, "", 1, 0, true, false},
        {"help", true, "https://help.kivra.example/prizes", 0, 1, false, false},
        {"help", false, "https://help.kivra.example/prizes", 0, 0, false, false},
        {"new-window", true, "https://kivra.example/prizes", 0, 1, false, false},
        // The engine itself keeps a web page from local files.
        {"file", true, "", 0, 0, false, false},
        {"command", true, "", 0, 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.link) + (row.hideOnNavigation ? "" : " (window stays)"));
        // One fixture serves all rows, so what the previous row left in the counters and doubles
        // is cleared before the next panel opens.
        toggles = hides = 0;
        log.clear();
        browser.opened.clear();
        services->handled.clear();
        FullPanelWebViewController& c = openPanel(stepsAddress());
        c.setShouldHideAppOnNavigation(row.hideOnNavigation);
        clickLink(QString::fromLatin1(row.link));

        const QString expected = QString::fromLatin1(row.browserOpens);
        // Tells whether the row expects an effect that can be waited for. For the others there is
        // just the fixed wait further down.
        const bool something = !expected.isEmpty() || row.toggles || row.hides || row.flyoutRuns;
        if (something) {
            // The result is not checked, since the assertions below report exactly which part is
            // missing. The last condition compares two opposites: with a flyout expected, the list
            // must not be empty, so false != true holds; with none expected, it must be empty, and
            // true != false holds.
            spinUntil(
                [&] {
                    return (expected.isEmpty() || !browser.opened.isEmpty()) && toggles == row.toggles &&
                           hides == row.hides && services->handled.isEmpty() != row.flyoutRuns;
                },
                15000);
        }
        // Whatever else would happen has had its time.
        spinFor(500);
        if (expected.isEmpty()) {
            EXPECT_TRUE(browser.opened.isEmpty());
        } else {
            ASSERT_EQ(browser.opened.size(), 1);
            EXPECT_EQ(browser.opened.first(), QUrl(expected));
        }
        EXPECT_EQ(toggles, row.toggles);
        EXPECT_EQ(hides, row.hides);
        if (row.flyoutRuns) {
            ASSERT_EQ(services->handled.size(), 1);
            EXPECT_EQ(services->handled.first(), QUrl(QStringLiteral("orvane://flyout")));
        } else {
            EXPECT_TRUE(services->handled.isEmpty());
        }
        // A refused link must also leave the view where it was.
        if (!something) {
            EXPECT_EQ(c.webview()->url(), QUrl(stepsAddress())) << "the view left the page";
        }
        if (row.logsRefusal) {
            EXPECT_TRUE(log.anyContains(QStringLiteral("the orvane command \"logout\"; refused")));
        }
        EXPECT_FALSE(log.anyContains(QStringLiteral("secret-abc")));
    }
}

TEST_F(WebPanelTest, SetUrlMakesTheNextNavigationThePagesOwnLoadAgain)
{
    FullPanelWebViewController& c = openPanel(stepsAddress());
    const QString other = at(kStepsPath + QStringLiteral("?version=2")).toString();
    // A navigation inside the page normally counts as a link and goes to the browser. Setting an
    // address lets the next one through as the panel's own load.
    c.setUrl(other);
    // The page goes there itself (a script, not the user).
    c.webview()->page()->runJavaScript(QStringLiteral("location.href = '%1';").arg(other));
    const std::optional<bool> loaded = waitForLoad(c.webview());
    ASSERT_TRUE(loaded.value_or(false));
    EXPECT_EQ(c.webview()->url(), QUrl(other));
    spinFor(300);
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_EQ(hides, 0);
    // The next one is a link again.
    clickLink(QStringLiteral("help"));
    // That allowance was used up by the load above, so this click goes to the browser and hides
    // the window again.
    EXPECT_TRUE(spinUntil([&] { return browser.opened.size() == 1 && hides == 1; }, 15000));
}

TEST_F(WebPanelTest, WithoutAnAddressItShowsTheDashboardOfTheSignedInUser)
{
    const QJsonObject user = newUser(QStringLiteral("dash@example.test"), QStringLiteral("pass word"));
    const QString token = TestHttp::postJson(at(QStringLiteral("/api/v4/login")),
                                             QJsonDocument(QJsonObject{{"email", "dash@example.test"},
                                                                       {"password", "pass word"}}))
                              .json()
                              .object()
                              .value("access_token")
                              .toString();
    ASSERT_FALSE(token.isEmpty());
    // Set before the panel opens, because the dashboard address is built from the token when there
    // is no other address.
    VSKAPIv5::shared().setToken(token);

    FullPanelWebViewController& c = openPanel(std::nullopt);
    // Compares the path alone, since the full address also carries the token. The user name in the
    // page then shows that the service accepted it.
    EXPECT_EQ(c.webview()->url().path(), QStringLiteral("/dashboard"));
    EXPECT_EQ(evaluate(c.webview(), QStringLiteral("document.getElementById('user').textContent")).toString(),
              QStringLiteral("dash@example.test"));
    EXPECT_FALSE(c.url().isEmpty());
    spinFor(300);
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_FALSE(log.anyContains(token));
}

// The dashboard's address: the token only on the service's own address, as a
// query value; the web app when the service address is none.
TEST_F(WebPanelTest, DashboardAddressTakesTheTokenOnlyToTheServiceAddress)
{
    const auto webApp = [] { return QUrl(QStringLiteral("https://app.kivra.example/")); };
    struct Row
    {
        QString base;
        QString token;
        QString expected;
    };
    // The first row shows the encoding: + becomes %2B, / becomes %2F, = becomes %3D and & becomes
    // %26, as a plain & would end the value early. The second keeps the base path without doubling
    // its slash. The third drops the query and fragment of the base address, and with an empty
    // token adds no query at all. The last two are not web addresses, so the web app is used and
    // gets no token.
    const Row rows[] = {
        {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("a+b/c=&d"),
         QStringLiteral("http://127.0.0.1:9/dashboard?token=a%2Bb%2Fc%3D%26d")},
        {QStringLiteral("http://localhost:9/base/"), QStringLiteral("t"),
         QStringLiteral("http://localhost:9/base/dashboard?token=t")},
        {QStringLiteral("http://127.0.0.1:9?x=1#y"), QString(),
         QStringLiteral("http://127.0.0.1:9/dashboard")},
        // Plain http off this machine: the token stays home.
        {QStringLiteral("http://kivra.example"), QStringLiteral("t"),
         QStringLiteral("http://kivra.example/dashboard")},
        {QStringLiteral("https://kivra.example"), QStringLiteral("t"),
         QStringLiteral("https://kivra.example/dashboard?token=t")},
        {QStringLiteral("not an address"), QStringLiteral("t"), QStringLiteral("https://app.kivra.example/")},
        {QStringLiteral("ftp://kivra.example"), QStringLiteral("t"),
         QStringLiteral("https://app.kivra.example/")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base.toStdString());
        UserDefaults::standard().setString(QStringLiteral("baseurl"), row.base);
        VSKAPIv5::shared().setToken(row.token);
        // Fully encoded, because the default form of toString() decodes some escapes and could
        // hide a wrongly encoded token.
        EXPECT_EQ(FullPanelWebViewController::dashboardAddress(webApp).toString(QUrl::FullyEncoded),
                  row.expected);
    }
    // Neither the service address nor a web app is available here, so the result must be an empty
    // URL.
    UserDefaults::standard().setString(QStringLiteral("baseurl"), QStringLiteral("::"));
    EXPECT_TRUE(FullPanelWebViewController::dashboardAddress({}).isEmpty());
    EXPECT_FALSE(log.anyContains(QStringLiteral("a+b/c")));
}

TEST_F(WebPanelTest, AnUnparsableAddressLoadsNothingAndTheBackArrowStillCloses)
{
    // The space in the host makes the address invalid. No load finishes in that case, so the
    // helper is told not to wait for one.
    FullPanelWebViewController& c = openPanel(QStringLiteral("http://exa mple.test/<>"), false);
    spinFor(500);
    EXPECT_TRUE(c.webview()->url().isEmpty());
    // The event stands for the panel being shown, not for a page being loaded, so it is counted
    // even here.
    EXPECT_EQ(openedEvents(), 1);
    c.backArrowButton()->click();
    EXPECT_EQ(toggles, 1);
}

TEST_F(WebPanelTest, APageThatNeverAnswersIsStoppedAtTheTimeLimit)
{
    SilentServer silent;
    // Set before the panel is opened, so that its first load runs under the short limit.
    FullPanelWebViewController::setLoadTimeLimit(std::chrono::milliseconds(1500));
    std::optional<bool> finished;
    FullPanelWebViewController& c =
        openPanel(silent.address().toString() + QStringLiteral("/slow?token=zz9"), false);
    QObject::connect(c.webview(), &QWebEngineView::loadFinished, &c, [&finished](bool ok) { finished = ok; });
    EXPECT_TRUE(spinUntil([&] { return finished.has_value(); }, 20000)) << "the load was not stopped";
    // The fallback is true, so a load that never finished fails this check as well, not just one
    // that succeeded.
    EXPECT_FALSE(finished.value_or(true));
    EXPECT_TRUE(log.anyContains(QStringLiteral("did not load within")));
    EXPECT_FALSE(log.anyContains(QStringLiteral("zz9")));
    // A real mouse click on the button, to show that it still takes input after the load was
    // stopped. It closes the panel and leaves the main window alone.
    QTest::mouseClick(c.backArrowButton(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(hides, 0);
}

} // namespace
