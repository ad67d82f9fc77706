/*
 * Drives the status menu and the commands behind it, once signed out and once signed in to the
 * local test service. The signed-out tests change stored state, send the menu its about-to-show
 * signal and then read the items, because the menu takes up changes on opening. The signed-in
 * tests call the commands directly and watch what leaves them: addresses handed to the browser
 * double, requests the service recorded, analytics events and sign-outs. Answers for the service
 * have to be set before the click that asks for them, and results that arrive later are waited
 * for, with a time limit.
 */
#include "foundation/MainThreadMarks.h"
#include "service/APIServiceFixture.h"

#include "foundation/FailedUploadsFolder.h"
#include "foundation/Shortcut.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/JobManager.h"
#include "platform/UserDefaults.h"
#include "service/VSKPlan.h"
#include "service/ui/VeskMASLimitsViewController.h"
#include "settings/VeskProAccountPreferencesViewController.h"
#include "shell/KivraMenuCommands.h"
#include "shell/KivraPreferencesWindow.h"
#include "shell/VeskStatusItemController.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Stands in for the browser: the http and https addresses it is asked to open.
class MenuBrowserDouble : public QObject
{
    Q_OBJECT
public:
    // Registers for the whole process, so any QDesktopServices::openUrl call with these schemes
    // lands in open() and no real browser starts. Qt finds the handler by its name at run time,
    // which is why open() has to be a slot and the class needs Q_OBJECT and the moc include at the
    // end.
    MenuBrowserDouble()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    // The registrations are process-wide and point at this object, so they are taken back before
    // it goes.
    ~MenuBrowserDouble() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Finds an item by its command name, because the visible title can carry a shortcut text that
// changes. Only the menu's own items are searched, not those of submenus; null means no item has
// that command.
QAction* itemFor(QMenu* menu, const QString& action)
{
    for (QAction* item : menu->actions())
        if (KivraMenuCommands::actionOf(item) == action)
            return item;
    return nullptr;
}

// The status menu as it stands after opening.
class StatusMenuTest : public KivraTest
{
protected:
    // The account is cleared before the controller is made, so the menu is built signed out
    // whatever an earlier test left behind.
    void SetUp() override
    {
        KivraTest::SetUp();
        VeskAccountController::sharedController().setAccount(nullptr);
        controller = std::make_unique<VeskStatusItemController>();
    }
    void TearDown() override
    {
        // The controller goes first, while the environment the base class set up is still there.
        controller.reset();
        KivraTest::TearDown();
    }
    // Emits by hand the signal QMenu sends just before it pops up, so the items are refreshed
    // without a menu appearing on screen. Call it after each change of stored state and before
    // reading items.
    QMenu* openedMenu()
    {
        emit controller->menu()->aboutToShow();
        return controller->menu();
    }
    // Reads the menu as it last stood, without refreshing it, and gives null for an unknown
    // command.
    QAction* item(const QString& action) { return itemFor(controller->menu(), action); }

    std::unique_ptr<VeskStatusItemController> controller;
};

// Checks both sides of the rule: every account command is present but disabled, while screenshots,
// support and the about panel stay usable.
TEST_F(StatusMenuTest, WithoutAnAccountOnlyTheCapturesThatNeedNoAccountStayEnabled)
{
    QMenu* menu = openedMenu();
    for (const QString& action : KivraMenuCommands::accountActions()) {
        SCOPED_TRACE(action.toStdString());
        QAction* entry = itemFor(menu, action);
        ASSERT_NE(entry, nullptr) << "the menu offers every account command";
        EXPECT_FALSE(entry->isEnabled());
    }
    for (const char* action : {"takeFullScreenScreenshot:", "takeWindowScreenshot:",
                               "takePreviousScreenshot:", "getSupport:", "showAboutPanel:"}) {
        SCOPED_TRACE(action);
        ASSERT_NE(item(QString::fromLatin1(action)), nullptr);
        EXPECT_TRUE(item(QString::fromLatin1(action))->isEnabled());
    }
    EXPECT_FALSE(item(QStringLiteral("showOnboarding:"))->isVisible());
    // The settings command checks the account itself as well.
    KivraMenuCommands commands;
    // Called directly, past the disabled menu item, so this exercises the command's own check; the
    // window pointer staying null shows that no window was even created.
    commands.showPreferences();
    EXPECT_EQ(commands.preferencesWindow(), nullptr);
}

// The shortcut is shown as part of the title, after a tab, and not set as the QAction's own
// shortcut. Modifiers take their desktop names: Command reads as Super and Option as Alt, so key
// code 0x03 with Command becomes "Super+F".
TEST_F(StatusMenuTest, StoredShortcutsShowAsKeyTextOnTheirItems)
{
    struct Case
    {
        const char* key;
        const char* action;
        // No value means the preference is removed before the menu opens.
        std::optional<Shortcut> shortcut;
        const char* expectedKeyText; // after the tab; empty: the bare title
    };
    const Case cases[] = {
        {"takeScreenshotShortcut", "takeScreenshot:", Shortcut(0x01, Shortcut::Control | Shortcut::Shift),
         "Ctrl+Shift+S"},
        {"takeFullScreenshot", "takeFullScreenScreenshot:", Shortcut(0x03, Shortcut::Command), "Super+F"},
        {"cameraRecordShortcut", "recordFromCamera:", Shortcut(0x00, Shortcut::Option), "Alt+A"},
        {"uploadFromClipboardShortcut", "uploadFromClipboard:", std::nullopt, ""},
        // A key code the keyboard table does not know shows nothing.
        {"recordScreenShortcut", "recordScreen:", Shortcut(0x7ff, Shortcut::Control), ""},
    };
    for (const Case& row : cases) {
        if (row.shortcut)
            UserDefaults::standard().setData(QString::fromLatin1(row.key), row.shortcut->toData());
        else
            UserDefaults::standard().removeObject(QString::fromLatin1(row.key));
    }
    // One opening has to refresh all the rows, since every preference was written beforehand.
    openedMenu();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.action);
        const QString text = item(QString::fromLatin1(row.action))->text();
        const QString keyText = QString::fromLatin1(row.expectedKeyText);
        // The section after the first tab of "Title\tAlt+A" is "Alt+A". A title without a tab also
        // gives an empty section, and so would one with a dangling tab, so the next check tells
        // those two apart.
        EXPECT_EQ(text.section(QLatin1Char('\t'), 1), keyText);
        EXPECT_EQ(text.contains(QLatin1Char('\t')), !keyText.isEmpty());
        EXPECT_TRUE(item(QString::fromLatin1(row.action))->shortcut().isEmpty()) << "the menu grabs no key";
    }
    // A shortcut taken away clears the text at the next opening.
    UserDefaults::standard().removeObject(QStringLiteral("takeScreenshotShortcut"));
    openedMenu();
    EXPECT_FALSE(item(QStringLiteral("takeScreenshot:"))->text().contains(QLatin1Char('\t')));
}

TEST_F(StatusMenuTest, IgnoreFailedUploadsShowsOnlyWhileTheFolderHoldsSomething)
{
    struct Case
    {
        const char* name;
        QStringList files;
        bool shown;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"a lone .DS_Store", {".DS_Store"}, false},
        {"a lone entry named like it", {"._.DS_Store"}, false},
        {"one real file", {"shot.png"}, true},
        {".DS_Store and a real file", {".DS_Store", "shot.png"}, true},
        {"a hidden real file", {".partial"}, true},
    };
    const QString folder = FailedUploadsFolder::path();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Starts each row with a fresh folder, otherwise shot.png from one row would still count
        // in the next.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& name : row.files) {
            // Creates a file of zero bytes, closed when it leaves the loop body. An empty file is
            // enough to make the item appear, so its size plays no part.
            QFile file(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        openedMenu();
        QAction* ignore = item(QStringLiteral("ignoreAllFailedUploads:"));
        EXPECT_EQ(ignore->isVisible(), row.shown);
        EXPECT_EQ(ignore->isEnabled(), row.shown);
    }
    // A missing folder counts as empty.
    EXPECT_FALSE(KivraMenuCommands::failedUploadsFolderHasContent(folder + QStringLiteral("/missing")));
}

// Signed in to the local service.
class AccountCommandsTest : public APIServiceFixture
{
protected:
    // Clears any prepared answer still waiting at the service, so a test cannot receive one meant
    // for the test before it.
    void SetUp() override
    {
        APIServiceFixture::SetUp();
        TestHttp::send("DELETE", hook("/__test/raw-next"));
    }
    // Prepares the service's reply to an organisations request. The body travels as a string
    // inside the outer JSON, so it reaches the client exactly as written. A failed ASSERT here
    // ends only this helper; the calling test carries on with a failure recorded.
    void organisationsAnswer(const QByteArray& text)
    {
        const QJsonObject answer{
            {"path", "/api/v5/organizations"}, {"status", 200}, {"text", QString::fromUtf8(text)}};
        ASSERT_EQ(TestHttp::postJson(hook("/__test/raw-next"), QJsonDocument(answer)).status, 200);
    }

    // As a fixture member it is made before SetUp and destroyed after TearDown, so addresses
    // opened during either are caught too.
    MenuBrowserDouble browser;
};

TEST_F(AccountCommandsTest, SignedInTheAccountCommandsAreEnabled)
{
    VeskStatusItemController controller;
    emit controller.menu()->aboutToShow();
    for (const QString& action : KivraMenuCommands::accountActions()) {
        SCOPED_TRACE(action.toStdString());
        // The expected value is worked out per command: true for each account command except
        // showOnboarding:, which must stay disabled for a user who is signed in.
        EXPECT_EQ(itemFor(controller.menu(), action)->isEnabled(),
                  action != QLatin1String("showOnboarding:"));
    }
}

// The "pro" button acts as a link, not as a pane: a click asks the service for the organisations,
// opens the plans page if the current one is among them, and puts the selection back on the
// general pane in either case.
TEST_F(AccountCommandsTest, SettingsWindowHasTheSixPanesAndTheAccountPaneOpensThePlansPage)
{
    KivraMenuCommands commands;
    commands.showPreferences();
    KivraPreferencesWindow* window = commands.preferencesWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Settings"));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(KivraPreferencesWindow::paneIdentifiers(),
              (QStringList{"general", "keyboard", "permissions", "video_preferences", "screenshots", "pro"}));
    // A toolbar moves buttons it has no room for into an overflow, which is only settled once the
    // window has been laid out on screen, so the visibility checks below have to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (const QString& pane : KivraPreferencesWindow::paneIdentifiers()) {
        EXPECT_NE(window->pane(pane), nullptr);
        ASSERT_NE(window->toolbarButton(pane), nullptr);
        EXPECT_TRUE(window->toolbarButton(pane)->isVisible())
            << "in the toolbar, not its overflow: " << pane.toStdString();
    }
    EXPECT_EQ(window->pane(QStringLiteral("pro")), static_cast<QWidget*>(window->accountPane()));
    EXPECT_EQ(window->selectedPane(), QStringLiteral("general"));

    VeskPreferences::setCurrentOrganizationId(QStringLiteral("42"));
    // Set before the click, because the click starts the request. The current organisation 42 is
    // in the list of 7 and 42, so the page may open.
    organisationsAnswer(R"({"data": {"organizations": [{"id": 7}, {"id": 42}]}})");
    window->toolbarButton(QStringLiteral("pro"))->click();
    // Read without any waiting: the selection returns inside the click, before the service has
    // answered.
    EXPECT_EQ(window->selectedPane(), QStringLiteral("general")) << "back at once";
    EXPECT_TRUE(window->toolbarButton(QStringLiteral("general"))->isChecked());
    EXPECT_FALSE(window->toolbarButton(QStringLiteral("pro"))->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 10000));
    // Compared without its query, so the test fixes the page but not the parameters added to it.
    EXPECT_EQ(browser.opened.first().toString(QUrl::RemoveQuery), VSKPlan::plansURL().toString());

    // Without a matching organisation nothing opens, and the window still
    // returns to the general pane.
    browser.opened.clear();
    // Forgets the requests recorded so far, so the count of one awaited below can only come from
    // the second click.
    TestHttp::send("DELETE", hook("/__test/requests"));
    organisationsAnswer(R"({"data": {"organizations": [{"id": 7}]}})");
    // Leaves the general pane first; otherwise the check that the window returns to it would pass
    // even if nothing happened.
    window->selectPane(QStringLiteral("video_preferences"));
    window->toolbarButton(QStringLiteral("pro"))->click();
    EXPECT_EQ(window->selectedPane(), QStringLiteral("general"));
    // Proving that nothing opens takes three waits in this order: the request has reached the
    // service, no network job is left, and the work queued on the main thread has run. Checked any
    // earlier, the browser list could be empty merely because the answer was still on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded("/api/v5/organizations", "GET").size() == 1; }, 10000));
    // The answer is in and handled.
    ASSERT_TRUE(QTest::qWaitFor([] { return VSKAPIv5::shared().manager().jobCount() == 0; }, 10000));
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_TRUE(browser.opened.isEmpty());

    // Shown again, the same window comes back; the menu's sign-out goes to
    // the session's one sequence (which closes it) with its sender.
    window->close();
    // Closing only hid the window, so the same pointer is expected back, this time on the pane
    // that was asked for.
    commands.showPreferences(QStringLiteral("screenshots"));
    EXPECT_EQ(commands.preferencesWindow(), window);
    EXPECT_EQ(window->selectedPane(), QStringLiteral("screenshots"));
    commands.perform(QStringLiteral("signOut:"), QStringLiteral("menu"));
    EXPECT_EQ(services->signOuts, 1);
    EXPECT_EQ(services->signOutSenders, QStringList{QStringLiteral("menu")});
}

// Runs the reset twice, first declined and then accepted, so the same stored values show that "No"
// leaves everything alone and "Yes" clears it.
TEST_F(AccountCommandsTest, FactoryResetAsksThenClearsRegistersDefaultsAndSignsOut)
{
    const QString stored = QStringLiteral("takeScreenshotShortcut");
    const QString quality = QStringLiteral("recordVideoQuality");
    const Shortcut custom(0x05, Shortcut::Control | Shortcut::Option | Shortcut::Shift);
    // A key with no registered default has nothing to fall back on, so after the reset it must be
    // gone entirely.
    const QString unknown = QStringLiteral("someKeyWithoutDefault");
    UserDefaults::standard().setData(stored, custom.toData());
    UserDefaults::standard().setString(unknown, QStringLiteral("kept until the reset"));
    // Differs from the registered default of 1, so the value read after the reset shows whether
    // the default is back.
    UserDefaults::standard().setInteger(quality, 2);

    KivraMenuCommands commands;
    commands.showPreferences();
    ASSERT_NE(commands.preferencesWindow(), nullptr);

    // The real question, answered "No": nothing changes.
    QString alertText;
    QString alertInformative;
    QStringList buttons;
    QTimer answerNo;
    answerNo.setInterval(20);
    // The alert holds perform() until it is answered, so the answer has to come from a timer that
    // fires while the alert's event loop runs. Every 20 ms it looks for a visible alert among the
    // top-level windows.
    QObject::connect(&answerNo, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* alert = qobject_cast<KivraAlert*>(widget);
            if (!alert || !alert->isVisible())
                continue;
            // Stops before clicking, so the texts are collected and the button pressed only once.
            answerNo.stop();
            alertText = alert->messageText();
            alertInformative = alert->informativeText();
            for (QPushButton* button : alert->alertButtons())
                buttons << button->text();
            // The last button is "No", as the check of the button order below confirms.
            alert->alertButtons().last()->click();
        }
    });
    answerNo.start();
    commands.perform(QStringLiteral("factoryPreferencesReset:"));
    // perform() has returned by now, so the timer has already filled in the texts.
    EXPECT_EQ(alertText, QStringLiteral("Reset preferences"));
    EXPECT_EQ(alertInformative,
              QStringLiteral("Your items are safe, but the preferences will be back to defaults. Continue?"));
    EXPECT_EQ(buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(VeskPreferences::shortcutForKey(stored), custom);
    EXPECT_TRUE(UserDefaults::standard().objectForKey(unknown).isValid());
    EXPECT_TRUE(VeskAccountController::hasValidAccount());
    EXPECT_TRUE(commands.preferencesWindow()->isVisible());

    QStringList asked;
    // Takes the place of the dialog: it receives the same title and text the real alert showed,
    // and returning true counts as "Yes".
    commands.setConfirmHandler([&](const QString& message, const QString& informative) {
        asked << message << informative;
        return true;
    });
    commands.perform(QStringLiteral("factoryPreferencesReset:"));
    EXPECT_EQ(asked, (QStringList{alertText, alertInformative}));
    EXPECT_NE(VeskPreferences::shortcutForKey(stored), custom);
    EXPECT_FALSE(UserDefaults::standard().objectForKey(unknown).isValid());
    EXPECT_EQ(UserDefaults::standard().integerForKey(quality), 1) << "the defaults are registered again";
    EXPECT_FALSE(commands.preferencesWindow()->isVisible());
    // The sign-out finishes after perform() returns, so it is waited for, unlike the preferences
    // above.
    EXPECT_TRUE(QTest::qWaitFor([] { return !VeskAccountController::hasValidAccount(); }, 10000));
}

// The organisation must reach the address as a single encoded value. Put in raw, "a&b=c" would
// read back as two items, organization_id=a and b=c; the test expects one item whose decoded value
// is "a&b=c".
TEST_F(AccountCommandsTest, WebAppOpensWithTheCurrentOrganisationAsAQueryItem)
{
    struct Case
    {
        const char* organisation;
        QList<std::pair<QString, QString>> query;
    };
    const Case cases[] = {
        {"", {}},
        {"42", {{"organization_id", "42"}}},
        {"a&b=c", {{"organization_id", "a&b=c"}}},
    };
    KivraMenuCommands commands;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.organisation);
        // Both logs are emptied for each row, so the counts of one below belong to this row's
        // command alone.
        browser.opened.clear();
        analytics->clear();
        VeskPreferences::setCurrentOrganizationId(QString::fromUtf8(row.organisation));
        commands.perform(QStringLiteral("openWebApp:"), QStringLiteral("menu"));
        ASSERT_EQ(browser.opened.size(), 1);
        const QUrl opened = browser.opened.first();
        EXPECT_EQ(QUrlQuery(opened).queryItems(QUrl::FullyDecoded), row.query);
        EXPECT_FALSE(QUrlQuery(opened).hasQueryItem(QStringLiteral("token")));
        ASSERT_EQ(analytics->events().size(), 1);
        EXPECT_EQ(analytics->events().first().name, QStringLiteral("open_web_app_clicked"));
        // The sender passed to perform() is what arrives as the event's source.
        EXPECT_EQ(analytics->events().first().source, QStringLiteral("menu"));
    }
}

} // namespace

#include "MenuCommandsTest.moc"
