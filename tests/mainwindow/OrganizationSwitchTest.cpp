/*
 * Runs a VeskWindowController and its settings menu against the test service and checks which
 * organisation entries appear, what a switch changes and what leaves the menu alone. A test signs
 * in a user through the service's hooks, has the window fetch settings and organisations, and
 * spins the event loop until account or menu shows the answer. Effects of a switch are read from
 * the account, its plan, the stored organisation id, two notifications and a counting
 * ApplicationServices. Preferences, the account controller and the notification centre are shared
 * by the whole process, so what a test puts there is taken back in TearDown. The last two tests
 * use the same window to check how the menu is shown and closed.
 */
#include "foundation/MainThreadMarks.h"
#include "service/APIServiceFixture.h"

#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/Action.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "mainwindow/VeskSettingsMenu.h"
#include "mainwindow/VeskWindowController.h"
#include "platform/BuildInfo.h"
#include "platform/JobManager.h"
#include "platform/NotificationCenter.h"
#include "service/VSKPlan.h"
#include "support/LogCapture.h"

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QMenu>
#include <QPushButton>
#include <QUrlQuery>

namespace {

// Stands in for the browser: QDesktopServices hands it what it would open.
class OpenedAddresses : public QObject
{
    Q_OBJECT
public:
    // Qt calls the handler by its method name, so "open" has to remain a slot taking a QUrl.
    // Handlers are registered per scheme, and both are taken so that neither kind of address
    // starts a real browser.
    OpenedAddresses()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    // The registration outlives this object unless it is undone here; a later openUrl() would then
    // call into a destroyed receiver.
    ~OpenedAddresses() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    // In the order of opening. A test that expects no page to open checks that the size has not
    // grown.
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Counts what a switch asks of the application.
class SwitchServices final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override {}
    void reloadAllContent() override { ++reloads; }
    int reloads = 0;
};

// Separators have no text of their own, so they are written as "---". Comparing the whole list
// therefore also checks where they stand and how many there are.
QStringList titles(const QMenu& menu)
{
    QStringList out;
    for (const QAction* entry : menu.actions())
        out.append(entry->isSeparator() ? QStringLiteral("---") : entry->text());
    return out;
}

// Returns a list rather than the first hit, so that two entries checked at once fail a comparison,
// and none checked gives an empty list.
QStringList checkedTitles(const QMenu& menu)
{
    QStringList out;
    for (const QAction* entry : menu.actions())
        if (entry->isChecked())
            out.append(entry->text());
    return out;
}

// Compares the full text, including the four spaces before an organisation's name, and returns the
// first match. The result is null when nothing matches; callers use it directly, so the title must
// be known to be in the menu.
QAction* entryTitled(const QMenu& menu, const QString& title)
{
    for (QAction* entry : menu.actions())
        if (entry->text() == title)
            return entry;
    return nullptr;
}

class OrganizationSwitchTest : public APIServiceFixture
{
protected:
    void SetUp() override
    {
        APIServiceFixture::SetUp();
        // A fatal failure in the base only leaves the base's own SetUp, so it has to be asked for
        // here before anything uses the service.
        if (HasFatalFailure())
            return;
        switchServices = std::make_shared<SwitchServices>();
        ApplicationServices::install(switchServices);
        // Drops a raw answer that an earlier test queued but did not use up; it would otherwise be
        // served to this test.
        TestHttp::send("DELETE", hook("/__test/raw-next"));
        observers << NotificationCenter::defaultCenter().addObserver(
            KivraNotificationNames::AccountDidSignOut, [this](const Notification&) { ++signOuts; });
        observers << NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("kChangeMainListIndexNotification"),
            [this](const Notification& notification) { indexes << notification.object; });
        // Two entries of the menu's own, present before any organisation. The controller puts its
        // entries in front of them, which is why the expected lists end with these two.
        menu.addAction(QStringLiteral("Preferences…"));
        menu.addAction(QStringLiteral("Quit"));
        window.setSettingsMenu(&menu);
    }
    void TearDown() override
    {
        // The callbacks capture this fixture, which is destroyed after the test while the
        // notification centre lives on.
        for (const auto token : observers)
            NotificationCenter::defaultCenter().removeObserver(token);
        // The service keeps its settings between tests; the empty object takes the place of what
        // settingsHook() wrote.
        TestHttp::send("PUT", hook("/__test/settings"), "{}");
        // Applying an organisation writes both of these to the shared controller, so they would
        // carry over into the next test.
        VeskAccountController::sharedController().setLogCollectionDomains({});
        VeskAccountController::sharedController().setRequestContentDefaults({});
        VeskPreferences::setCurrentOrganizationId(QString());
        APIServiceFixture::TearDown();
    }

    // Signs in a new user of the service with these organisations.
    void signIn(const QJsonObject& fields)
    {
        const auto user = TestHttp::postJson(hook("/__test/users"), QJsonDocument(fields)).json().object();
        accessToken = user.value("access_token").toString();
        ASSERT_FALSE(accessToken.isEmpty());
        client().setToken(accessToken);
        account =
            std::make_shared<VSKAccount>(QString::number(user.value("id").toInt()),
                                         user.value("email").toString(), accessToken, QStringLiteral("r"));
        // Starts from a plain plan, so the first test can read "free" before the switch and
        // "business" after it.
        account->setPlan(std::make_shared<VSKPlan>());
        VeskAccountController::sharedController().setAccount(account);
    }
    // Stores the overrides in the service, has the window fetch them and waits until label and
    // link reach the account. A key that is left out compares as an empty string, so pass both.
    // The wait ends at once if the account already holds these two values.
    void settingsHook(const QJsonObject& overrides)
    {
        ASSERT_EQ(TestHttp::send("PUT", hook("/__test/settings"), QJsonDocument(overrides).toJson()).status,
                  200);
        window.fetchClientSettings();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return account->organizationLabel() == overrides.value("new_org_label").toString() &&
                       account->organizationURL() == overrides.value("new_org_link").toString();
            },
            20000));
    }
    // The total the service has recorded so far, so callers note it before a step and wait for a
    // larger number.
    int organisationRequests()
    {
        return TestHttp::get(hook("/__test/requests?path=/api/v5/organizations"))
            .json()
            .object()
            .value("requests")
            .toArray()
            .size();
    }
    // Rebuilds the organisation entries and waits until the service answered.
    void rebuild(const std::function<bool()>& done)
    {
        // The call only starts the request; the entries change when the answer is handled on the
        // event loop that qWaitFor() runs. The condition must be false beforehand, or the wait
        // ends before the new answer is in.
        window.contextData();
        ASSERT_TRUE(QTest::qWaitFor(done, 20000)) << titles(menu).join(", ").toStdString();
    }

    std::shared_ptr<SwitchServices> switchServices;
    std::shared_ptr<VSKAccount> account;
    QList<NotificationCenter::Token> observers;
    int signOuts = 0;
    QVariantList indexes;
    QMenu menu;
    // Declared after the menu, so it is destroyed first and its pointer to the menu stays valid
    // for its whole life.
    VeskWindowController window;
};

TEST_F(OrganizationSwitchTest, TheMenuListsTheServicesOrganisationsAndSwitchingAppliesOne)
{
    // The last accessed organisation is null here and the stored id is cleared below, so no
    // earlier choice exists and the personal organisation is the one to be checked.
    signIn({{"organizations",
             QJsonArray{QJsonObject{{"hashid", "home"}, {"personal", true}, {"name", "Ann"}},
                        QJsonObject{{"hashid", "crew"},
                                    {"plan_code", "business"},
                                    {"name", "Crew"},
                                    {"trial", true},
                                    {"log_collection_domains", QJsonArray{"logs.test"}},
                                    {"request_content_type_defaults",
                                     QJsonObject{{"file", QJsonObject{{"title", "Files"}}}}},
                                    {"preferences", QJsonObject{{"items_retention", 30}}}},
                        QJsonObject{{"hashid", "alp"}, {"plan_code", "pro"}, {"name", "alpha"}}}},
            {"last_accessed_org_hashid", QJsonValue()}});
    VeskPreferences::setCurrentOrganizationId(QString());
    settingsHook({{"new_org_link", api().toString() + "/teams/new"},
                  {"new_org_label", "Create Team"},
                  {"share_url_prefix", "https://s.test/"}});
    EXPECT_EQ(account->shareURLPrefix(), "https://s.test/");
    EXPECT_EQ(account->organizationURL(), api().toString() + "/teams/new");

    // Crew is sent before alpha but listed after it: the order ignores case, since plain character
    // order would put "C" ahead of "a". The personal organisation gets the title "Personal" with
    // its name indented below. Two separators meet because the group between them, where "Create
    // Team" would stand, is empty.
    rebuild([&] { return !menu.actions().isEmpty() && menu.actions().first()->text() == "Personal"; });
    // A team member is not offered "Create Team".
    EXPECT_EQ(titles(menu),
              QStringList({"Personal", "    Ann", "alpha", "Crew", "---", "---", "Preferences…", "Quit"}));
    EXPECT_EQ(checkedTitles(menu), QStringList{"Personal"});
    EXPECT_EQ(account->plan()->planCode(), "free");
    EXPECT_EQ(signOuts, 0) << "building the menu switches nothing";

    // trigger() runs the connected code before it returns, so the checks below need no wait.
    entryTitled(menu, "Crew")->trigger();
    EXPECT_EQ(VeskPreferences::currentOrganizationId(), "crew");
    EXPECT_EQ(checkedTitles(menu), QStringList{"Crew"});
    EXPECT_EQ(account->plan()->planCode(), "business");
    EXPECT_TRUE(account->plan()->planTrial());
    // The limit of 120 is not among the fields given for Crew, unlike the plan code, the trial
    // flag and the retention of 30, so it has to come from the plan object.
    EXPECT_EQ(account->plan()->gifRecordingLimit().toLongLong(), 120);
    EXPECT_EQ(account->retentionPolicy().toInt(), 30);
    EXPECT_EQ(VeskAccountController::sharedController().logCollectionDomains(), QStringList{"logs.test"});
    EXPECT_EQ(VeskAccountController::sharedController().requestContentDefaults().value("file").toMap().value(
                  "title"),
              "Files");
    // One sign-out notification, one request for list index 0 and one reload: higher counts would
    // mean that the switch was applied twice.
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(indexes, QVariantList{0});
    EXPECT_EQ(switchServices->reloads, 1);

    // The next rebuild checks the stored organisation.
    const int before = organisationRequests();
    // Crew is already checked from the switch, so that condition alone would hold at once. The
    // request count ties the wait to the new fetch.
    rebuild([&] { return organisationRequests() > before && checkedTitles(menu) == QStringList{"Crew"}; });
    // Still eight entries: a rebuild replaces the organisation entries and does not add a second
    // set.
    EXPECT_EQ(titles(menu).size(), 8);
}

TEST_F(OrganizationSwitchTest, TheLabelEntryOpensTheServicesPageSignedInAndTheClearCachePushNever)
{
    // Without a list of organisations the user has just a personal one, named after the part of
    // the address before the @, hence "    solo" below.
    signIn({{"email", "solo@example.test"}});
    VeskPreferences::setCurrentOrganizationId(QString());
    // The link already has a query, which shows that the token is added to it and does not replace
    // it.
    settingsHook(
        {{"new_org_link", api().toString() + "/teams/new?from=menu"}, {"new_org_label", "Create Team"}});
    rebuild([&] { return titles(menu).contains("Create Team"); });
    EXPECT_EQ(titles(menu),
              QStringList({"Personal", "    solo", "---", "Create Team", "---", "Preferences…", "Quit"}));

    OpenedAddresses browser;
    // Created before the entry is triggered, so that it covers what is logged while the page is
    // opened.
    LogCapture log;
    entryTitled(menu, "Create Team")->trigger();
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl opened = browser.opened.first();
    EXPECT_EQ(opened.host(), api().host());
    EXPECT_EQ(opened.path(), "/teams/new");
    EXPECT_EQ(QUrlQuery(opened).queryItemValue("from"), "menu");
    // Full decoding undoes percent-encoding, so the value compares equal to the token whatever
    // characters it holds.
    EXPECT_EQ(QUrlQuery(opened).queryItemValue("token", QUrl::FullyDecoded), accessToken);
    EXPECT_TRUE(checkedTitles(menu).isEmpty()) << "until the next rebuild no organisation is checked";
    EXPECT_EQ(signOuts, 0);
    // The opened address carries the access token, which gives access to the account, so no log
    // line may repeat that address in full.
    for (const auto& line : log.lines())
        EXPECT_FALSE(line.message.contains(accessToken)) << line.message.toStdString();

    // The clear-cache push applies the stored organisation again: the personal one.
    window.resetForOrganizationChange(true);
    // The stored id is empty, and that resolves to the personal organisation. Applying it posts
    // the first sign-out of this test.
    EXPECT_EQ(checkedTitles(menu), QStringList{"Personal"});
    EXPECT_EQ(signOuts, 1);
    // An organisation that is not in the menu: nothing is applied, nothing opened.
    VeskPreferences::setCurrentOrganizationId("gone");
    window.resetForOrganizationChange(true);
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(browser.opened.size(), 1);

    // A page elsewhere never receives the token.
    settingsHook({{"new_org_link", "https://elsewhere.example/teams/new"}, {"new_org_label", "Create Team"}});
    // The count stays at 1, so a page on another host is not opened at all, rather than opened
    // without the token.
    entryTitled(menu, "Create Team")->trigger();
    EXPECT_EQ(browser.opened.size(), 1);
}

TEST_F(OrganizationSwitchTest, UnreadableAnswersLeaveTheMenuAsItWas)
{
    signIn({{"email", "kept@example.test"}});
    VeskPreferences::setCurrentOrganizationId(QString());
    // The list taken next is the reference for the whole loop, so the first build has to be
    // complete.
    rebuild([&] { return titles(menu).contains("    kept"); });
    const QStringList built = titles(menu);

    // Queues the text as the body of the next organisations answer. The status is 200, so the
    // request itself succeeds and only the content can be rejected.
    const auto answerNext = [&](const QByteArray& text) {
        const QJsonObject answer{
            {"path", "/api/v5/organizations"}, {"status", 200}, {"text", QString::fromUtf8(text)}};
        ASSERT_EQ(TestHttp::postJson(hook("/__test/raw-next"), QJsonDocument(answer)).status, 200);
    };
    // Three ways to be unreadable: an object where the list belongs, a list whose element is a
    // number, and text that does not parse as JSON.
    for (const QByteArray& text :
         {QByteArray(R"({"data": {"organizations": {"id": "x"}}})"),
          QByteArray(R"({"data": {"organizations": [5]}})"), QByteArray("not json")}) {
        answerNext(text);
        const int before = organisationRequests();
        window.contextData();
        // An unchanged menu offers nothing to wait for, so the steps are awaited one by one: the
        // request has reached the service, the client has no job left, and the work queued for the
        // main thread has run. A comparison made earlier would pass without the answer having been
        // looked at.
        ASSERT_TRUE(QTest::qWaitFor([&] { return organisationRequests() > before; }, 20000));
        // The answer is in and handled.
        ASSERT_TRUE(QTest::qWaitFor([] { return client().manager().jobCount() == 0; }, 10000));
        ASSERT_TRUE(MainThreadMarks::waitForQueued());
        EXPECT_EQ(titles(menu), built) << text.constData();
    }

    // Entries without an id or attributes are left out; the rest is built.
    answerNext(R"({"data": {"organizations": [{"attributes": {"name": "No id"}}, {"id": "t", "attributes": 3},
                  {"id": "p", "attributes": {"name": "Kept", "personal": true}}]}})");
    // The comparison is case-sensitive, so the "    kept" of the first build does not end the
    // wait; only the new "    Kept" does.
    rebuild([&] { return titles(menu).contains("    Kept"); });
    EXPECT_EQ(titles(menu), QStringList({"Personal", "    Kept", "---", "Preferences…", "Quit"}));
}

TEST_F(OrganizationSwitchTest, TheGearMenuShowsTheBuildEntriesOnceAndValidatesItsEntries)
{
    // The property names the action behind the entry. Showing the menu uses it to decide whether
    // the entry is enabled.
    QAction* paste = menu.addAction(QStringLiteral("Paste"));
    paste->setProperty(VeskSettingsMenu::ActionProperty, "paste:");
    QPushButton gear;
    gear.resize(30, 30);
    gear.show();
    // Waits until the menu is really open before hiding it, so that each use is a complete show
    // and close.
    const auto showAndClose = [&] {
        window.showContextMenu(&gear);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 10000));
        menu.hide();
    };
    BuildInfo::overrideInfoValue(QStringLiteral("VeskEnvironment"), QStringLiteral("production"));
    showAndClose();
    BuildInfo::clearOverrides();
    for (const QString& title : VeskSettingsMenu::environmentTitles())
        EXPECT_FALSE(titles(menu).contains(title)) << "production: " << title.toStdString();

    BuildInfo::overrideInfoValue(QStringLiteral("VeskEnvironment"), QStringLiteral("staging"));
    // Shown twice on purpose: a second show must not add the environment entries again, which the
    // count of 1 per title checks afterwards.
    for (int i = 0; i < 2; ++i) {
        window.showContextMenu(&gear);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 10000));
        menu.hide();
    }
    BuildInfo::clearOverrides();
    for (const QString& title : VeskSettingsMenu::environmentTitles())
        EXPECT_EQ(titles(menu).count(title), 1) << title.toStdString();
    EXPECT_TRUE(paste->isEnabled());
    // The menu was shown several times, so only the last event is compared. Its source is the
    // class name of the button that was passed in.
    const auto events = analytics->events();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().name, "menu_settings_opened");
    EXPECT_EQ(events.last().source, "QPushButton");

    VeskAccountController::sharedController().setAccount(nullptr);
    // Validation runs again on this show, and without an account the same Paste entry becomes
    // disabled.
    showAndClose();
    EXPECT_FALSE(paste->isEnabled());
}

// The menu takes the pointer while it is open, so the button that opened it
// never hears the pointer leave: once the menu closes away from the button,
// the header's tip ("More") goes and the logo comes back.
TEST_F(OrganizationSwitchTest, ClosingTheMenuAwayFromItsButtonClearsTheButtonsTip)
{
    QWidget strip;
    strip.setGeometry(100, 100, 200, 60);
    auto* more = new VeskHoverButton(&strip);
    more->setGeometry(10, 10, 30, 30);
    more->setToolTip(QStringLiteral("More"));
    more->setHandlePrimaryTooltipOnHover(true);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QStringList tips;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(
        ActionNotifications::PrimaryTooltipUpdate,
        [&tips](const Notification& note) {
            tips << note.userInfo.value(QStringLiteral("tooltip")).toString();
        },
        &context);
    // Both are needed: the event tells the button that it is hovered, while the cursor position is
    // what can be asked for once the menu closes. Sending the event by hand avoids depending on
    // the window system to deliver it.
    QCursor::setPos(more->mapToGlobal(more->rect().center()));
    QEnterEvent enter(QPointF(15, 15), QPointF(15, 15), more->mapToGlobal(QPointF(15, 15)));
    QCoreApplication::sendEvent(more, &enter);
    ASSERT_EQ(tips, QStringList{"More"});

    window.showContextMenu(more);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 10000));
    // The button covers 10 to 39 in both directions, so (150, 50) is inside the strip but off the
    // button.
    QCursor::setPos(strip.mapToGlobal(QPoint(150, 50)));
    menu.hide();
    // An empty text is the signal to take the tip away. It has arrived by the time hide() returns,
    // so no wait is needed.
    EXPECT_EQ(tips, QStringList({"More", ""}));
}

} // namespace

#include "OrganizationSwitchTest.moc"
