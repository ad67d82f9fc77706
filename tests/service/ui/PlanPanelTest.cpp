/*
 * Drives the plan limits panel against the local test service, with doubles standing in for the
 * browser and the log. The fixture signs in accounts with a chosen kind of plan and plants the
 * text of the next organisations answer. A click on the panel's button then leads either to one
 * opened plans page or to one logged refusal. Both arrive through the event loop, so the tests
 * wait for a visible sign of the result before they check anything else. Account, appearance and
 * current organisation are shared state and have to be set before the step that depends on them.
 */
#include "service/APIServiceFixture.h"

#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/Appearance.h"
#include "service/VSKPlan.h"
#include "service/ui/BrowserDouble.h"
#include "service/ui/VeskMASLimitsViewController.h"
#include "support/LogCapture.h"

#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

namespace {

// Start of the log line that marks a refusal. The tests count lines by this prefix, so a change of
// the panel's wording has to be made here too.
const QString kRefused = QStringLiteral("[plan] not opening the plans page");

class PlanPanelTest : public APIServiceFixture
{
protected:
    void SetUp() override
    {
        APIServiceFixture::SetUp();
        // Drops a planted answer that an earlier test left unused, which would otherwise be served
        // to this test's first request.
        TestHttp::send("DELETE", hook("/__test/raw-next"));
    }
    void TearDown() override
    {
        // Appearance is shared by the whole process, so a test that switched to dark must not
        // leave later ones dark.
        emit Appearance::shared().darkModeChanged(false);
        APIServiceFixture::TearDown();
    }

    // The next organisations answer is exactly this text.
    void organisationsAnswer(const QByteArray& text)
    {
        // The text travels as a JSON string inside the request, so even an answer that is not
        // JSON, such as an HTML page, reaches the service unchanged.
        const QJsonObject answer{
            {"path", "/api/v5/organizations"}, {"status", 200}, {"text", QString::fromUtf8(text)}};
        ASSERT_EQ(TestHttp::postJson(hook("/__test/raw-next"), QJsonDocument(answer)).status, 200);
    }

    // Signs in an account whose plan counts as paid or not, or none at all.
    void signInWithPlan(std::optional<bool> pro)
    {
        // Whether the plan counts as paid hangs on the expiration alone here: name and code are
        // the same in both cases, and the code stays "free" even for the paid one. With nullopt
        // the account gets no plan object at all, which is a third case and not the same as an
        // unpaid plan.
        auto account =
            std::make_shared<VSKAccount>(userId, QStringLiteral("a@example.test"), accessToken, refreshToken);
        if (pro) {
            auto plan = std::make_shared<VSKPlan>();
            plan->setPlanName(QStringLiteral("Team"));
            plan->setPlanCode(QStringLiteral("free"));
            if (*pro)
                plan->setExpiration(QDateTime::currentDateTimeUtc());
            account->setPlan(plan);
        }
        VeskAccountController::sharedController().setAccount(account);
    }

    BrowserDouble browser;
    LogCapture log;
};

TEST_F(PlanPanelTest, ButtonShowsOnlyWhileThePlanIsNotPaidAndFollowsTheAccount)
{
    VeskAccountController::sharedController().setAccount(nullptr);
    VeskMASLimitsViewController panel;
    panel.show();
    EXPECT_TRUE(panel.plan2Button()->isHidden());

    // Every plan the service describes has an expiration, which counts as paid.
    signInWithPlan(true);
    // The label is the sign that the new account has reached the panel. The button was hidden
    // before as well, so checking it without this wait would prove nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.planLabel()->text() == QStringLiteral("Team"); }, 10000));
    EXPECT_TRUE(panel.plan2Button()->isHidden());

    // The plan's name is again "Team", so the label cannot show that this change arrived; the
    // button itself is awaited.
    signInWithPlan(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.plan2Button()->isHidden(); }, 10000));

    // An account without a plan leaves the button as it is.
    signInWithPlan(std::nullopt);
    // The account's change reaches the panel through the main thread's queue,
    // and the panel's own update of the button through it once more: a mark
    // queued behind both has run once they have.
    bool passed = false;
    Dispatch::asyncMain([&passed] { Dispatch::asyncMain([&passed] { passed = true; }); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return passed; }, 10000));
    // A direct refresh with the plan still missing must keep the button visible too, not just the
    // update that came with the account's change.
    panel.updateInterface();
    EXPECT_FALSE(panel.plan2Button()->isHidden());

    VeskAccountController::sharedController().setAccount(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.plan2Button()->isHidden(); }, 10000));
}

TEST_F(PlanPanelTest, BackgroundFollowsTheDesktopsColourScheme)
{
    VeskMASLimitsViewController panel;
    // The signal is emitted by hand, so the desktop's real scheme does not matter. The colour is
    // checked without a wait: the panel has to follow within the emit.
    emit Appearance::shared().darkModeChanged(true);
    EXPECT_EQ(panel.palette().color(QPalette::Window), VeskMASLimitsViewController::backgroundColor(true));
    EXPECT_EQ(panel.palette().color(QPalette::Window).name(), QStringLiteral("#555555"));
    emit Appearance::shared().darkModeChanged(false);
    EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(Qt::white));
    // Qt fills a child widget with its palette's window colour by itself only when this flag is
    // set; without it the right palette could still go unpainted.
    EXPECT_TRUE(panel.autoFillBackground());
}

TEST_F(PlanPanelTest, OpensThePlansPageOnlyForTheCurrentOrganisation)
{
    // One row of the table: the service's answer, the organisation set as current, and whether the
    // click may open the page.
    struct Case
    {
        const char* name;
        QByteArray answer;
        const char* current;
        bool opens;
    };
    const QByteArray numbers =
        R"({"meta": {"version": 1}, "data": {"organizations": [{"id": 7}, {"id": 42}]}})";
    const QByteArray texts =
        R"({"meta": {"version": 1}, "data": {"organizations": [{"id": "7"}, {"id": "42"}]}})";
    // The current organisation is kept as text while the service may send ids as numbers or texts,
    // so 42 and "42" must both match. An id of another kind must not match, even the list [42]
    // that holds the right number. Answers of the wrong shape count as a refusal, not as a match.
    const Case cases[] = {
        {"number ids, current 42", numbers, "42", true},
        {"text ids, current 42", texts, "42", true},
        {"number ids, current 43", numbers, "43", false},
        {"no current organisation", numbers, "", false},
        {"empty list", R"({"meta": {"version": 1}, "data": {"organizations": []}})", "42", false},
        {"not a list", R"({"meta": {"version": 1}, "data": {"organizations": {"id": 42}}})", "42", false},
        {"not JSON", "<html>busy</html>", "42", false},
        {"ids of other kinds", R"({"data": {"organizations": [{"id": true}, {"id": null}, {"id": [42]}]}})",
         "42", false},
    };
    VeskMASLimitsViewController panel;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // One panel, browser double and log serve all the rows, so what the previous row left is
        // cleared first; the counts below hold for a single click.
        browser.opened.clear();
        log.clear();
        TestHttp::send("DELETE", hook("/__test/requests"));
        VeskPreferences::setCurrentOrganizationId(QString::fromUtf8(row.current));
        organisationsAnswer(row.answer);
        // The button's visibility follows the account's plan, which this test does not set, so it
        // is shown by hand.
        panel.plan2Button()->setHidden(false);
        panel.plan2Button()->click();
        if (row.opens) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 10000));
            ASSERT_EQ(browser.opened.size(), 1);
            EXPECT_EQ(browser.opened.first().toString(QUrl::RemoveQuery), VSKPlan::plansURL().toString());
            // Comparing the whole list of items also proves that the token is the one thing added
            // to the address.
            EXPECT_EQ(QUrlQuery(browser.opened.first()).queryItems(),
                      (QList<std::pair<QString, QString>>{{"token", accessToken}}));
            EXPECT_TRUE(log.startingWith(kRefused).isEmpty());
        } else {
            // The refusal is awaited in the log because an unopened browser looks the same before
            // the answer has come as after it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !log.startingWith(kRefused).isEmpty(); }, 10000));
            QTest::qWait(50); // a second refusal would follow the first at once
            EXPECT_EQ(log.startingWith(kRefused).size(), 1);
            EXPECT_TRUE(browser.opened.isEmpty());
        }
        // Each click asks the service once, whether the page opens or not; a cached list or a
        // repeated request would both show here.
        EXPECT_EQ(recorded("/api/v5/organizations", "GET").size(), 1);
    }
}

TEST_F(PlanPanelTest, ThePlansPageIsTheConfiguredServicesOwn)
{
    // Signed in to the local service (as the run command does): its plans page,
    // never a fixed production address, and so with the account's token.
    UserDefaults::standard().setString(QStringLiteral("baseurl"), api().toString());
    VeskPreferences::setCurrentOrganizationId(QStringLiteral("42"));
    // This answer has no "meta" part, unlike the first rows of the table above, and must be
    // accepted all the same.
    organisationsAnswer(R"({"data": {"organizations": [{"id": 42}]}})");
    VeskMASLimitsViewController panel;
    // Calls the button's action directly, so the test does not depend on the button being shown.
    panel.manageAccountClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 10000));
    const QUrl opened = browser.opened.first();
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery | QUrl::StripTrailingSlash),
              api().resolved(QUrl(QStringLiteral("/plans"))).toString());
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), VSKPlan::plansURL().toString());
    EXPECT_EQ(QUrlQuery(opened).queryItemValue(QStringLiteral("token")), accessToken);
}

} // namespace
