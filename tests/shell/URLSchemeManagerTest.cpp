// The commands of "orvane" addresses: which host reaches which part of the
// application, and how commands wait for the application to be ready.
#include "foundation/ApplicationServices.h"
#include "foundation/MainThreadMarks.h"
#include "foundation/VeskPreferences.h"
#include "platform/JobManager.h"
#include "platform/UserDefaults.h"
#include "service/SignInState.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "shell/SignInServiceFixture.h"
#include "shell/VeskURLSchemeManager.h"
#include "support/DevServiceProcess.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestHttp.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {
// Writes down each request the commands make of the application, with its
// argument, and whether it arrived on the main thread.
class RecordingServices final : public ApplicationServices
{
public:
    // Just the title goes into the record, so two errors that differ only in their text look the
    // same to a test.
    void notifyError(const QString& title, const QString&) override { record("notifyError:" + title); }
    // An alert leaves no trace here, so an empty list of calls does not prove that none was shown.
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override { record("signOut"); }
    void showMainWindow() override { record("showMainWindow"); }
    void uploadFromPasteboard() override { record("uploadFromPasteboard"); }
    void takeScreenshot() override { record("takeScreenshot"); }
    // The flag becomes part of the recorded text, which lets a test tell the two qualities apart
    // by comparing strings.
    void recordScreen(bool inHD) override { record(inHD ? "recordScreen:HD" : "recordScreen:SD"); }
    void annotate(const QString& slug) override { record("annotate:" + slug); }
    void recordWebcam() override { record("recordWebcam"); }
    void openDropNamed(const QString& name) override { record("openDropNamed:" + name); }
    void showPreferences(const QString& tab) override { record("showPreferences:" + tab); }

    // Calls in order of arrival. They pile up until a test clears them, and no lock guards the
    // list.
    QStringList calls;
    // Once false this stays false: clearing the calls does not reset it, so one check at the end
    // of a test covers all calls made before it.
    bool allOnMainThread = true;

private:
    void record(const QString& call)
    {
        calls << call;
        allOnMainThread = allOnMainThread && QThread::currentThread() == qApp->thread();
    }
};

constexpr auto Tag = "[URL scheme command]";

// Lists as readable text for failure messages.
std::string text(const QStringList& list)
{
    return list.join(QStringLiteral(" | ")).toStdString();
}
} // namespace

// Puts the recording double in place of the application's services for each test and starts it
// ready, signed out and with no sign-in pending. The controller, the ready flag and the sign-in
// state are shared by the whole process, so both SetUp and TearDown put them back.
class URLSchemeManagerTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        VeskAccountController::resetShared();
        services = std::make_shared<RecordingServices>();
        ApplicationServices::install(services);
        // With the flag off, handleUrl would defer the command and the double would hear nothing;
        // the test of the waiting turns it off itself.
        VeskURLSchemeManager::setAppIsReady(true);
        SignInState::reset();
    }
    void TearDown() override
    {
        // Turned off before the queue is drained, so that an address handled from here on is
        // deferred.
        VeskURLSchemeManager::setAppIsReady(false);
        // Let commands that were queued to the main thread finish while the
        // double is still installed.
        EXPECT_TRUE(MainThreadMarks::waitForQueued());
        // Must come after the wait above, as a queued command still looks for the installed
        // services.
        ApplicationServices::install(nullptr);
        VeskAccountController::resetShared();
        SignInState::reset();
        KivraTest::TearDown();
    }

    // Gives the shared controller an account built from fixed values. A failed assertion leaves
    // only this helper, not the test that called it.
    static void signInLocally()
    {
        VeskAccountController::sharedController().setAccount(VSKAccount::fromAccountDictionary(
            {{"jwt", "token-1"}, {"id", 42}, {"email", "someone@example.com"}}, QStringLiteral("refresh-1")));
        ASSERT_TRUE(VeskAccountController::hasValidAccount());
    }

    // Runs the address and waits for the work it queued to reach the double.
    QStringList run(const QString& address)
    {
        // The command may reach the services through the main thread's queue, after this call has
        // returned, hence the wait below.
        VeskURLSchemeManager::handleUrl(QUrl(address));
        EXPECT_TRUE(MainThreadMarks::waitForQueued());
        // A copy of everything recorded since the last clear, not just what this address caused. A
        // test that runs several addresses has to clear in between or expect the sum.
        return services->calls;
    }

    // Messages of the log lines that start with the command tag, in the order logged. Like the
    // calls, they add up until the log is cleared.
    QStringList commandLines() const
    {
        QStringList found;
        for (const auto& line : log.startingWith(QString::fromLatin1(Tag)))
            found << line.message;
        return found;
    }

    std::shared_ptr<RecordingServices> services;
    LogCapture log;
};

TEST_F(URLSchemeManagerTest, EachHostReachesItsCommand)
{
    struct Case
    {
        const char* address;
        VeskURLSchemeManager::Command command;
        QStringList calls;
        QStringList logLines;
    };
    const QString notFound = QStringLiteral("[URL scheme command] Not found: ");
    // For a file only the last part of the path is passed on, with its escapes decoded:
    // "/home/someone/Pictures/shot.png" gives "shot.png", and "Quarterly%20report.png" gives a
    // name with a space. A bare "annotate" passes an empty slug, and a bare "preferences" asks for
    // the "pro" tab.
    const QList<Case> cases = {
        {"orvane://flyout",
         VeskURLSchemeManager::Flyout,
         {"showMainWindow"},
         {"[URL scheme command] Open Window"}},
        {"orvane://uploadFromPasteboard",
         VeskURLSchemeManager::UploadFromPasteboard,
         {"uploadFromPasteboard"},
         {"[URL scheme command] Upload from pasteboard."}},
        // Hosts carry no case.
        {"orvane://FLYOUT",
         VeskURLSchemeManager::Flyout,
         {"showMainWindow"},
         {"[URL scheme command] Open Window"}},
        {"orvane://screenshot",
         VeskURLSchemeManager::Screenshot,
         {"takeScreenshot"},
         {"[URL scheme command] Take screenshot."}},
        {"orvane://screen_recording",
         VeskURLSchemeManager::ScreenRecording,
         {"recordScreen:HD"},
         {"[URL scheme command] Record screen."}},
        {"orvane://annotate",
         VeskURLSchemeManager::Annotate,
         {"annotate:"},
         {"[URL scheme command] Annotate."}},
        {"orvane://annotate/",
         VeskURLSchemeManager::Annotate,
         {"annotate:"},
         {"[URL scheme command] Annotate."}},
        {"orvane://annotate/aB3xY9",
         VeskURLSchemeManager::Annotate,
         {"annotate:aB3xY9"},
         {"[URL scheme command] Annotate."}},
        {"orvane://record_webcam",
         VeskURLSchemeManager::RecordWebcam,
         {"recordWebcam"},
         {"[URL scheme command] Record webcam."}},
        {"orvane://file/Quarterly%20report.png",
         VeskURLSchemeManager::File,
         {"openDropNamed:Quarterly report.png"},
         {}},
        {"orvane://file", VeskURLSchemeManager::File, {}, {}},
        {"orvane://file/", VeskURLSchemeManager::File, {}, {}},
        // Not in the table, but the "file://" rule applies.
        {"file:///home/someone/Pictures/shot.png",
         VeskURLSchemeManager::File,
         {"openDropNamed:shot.png"},
         {}},
        {"file://server/share/clip.mp4", VeskURLSchemeManager::File, {"openDropNamed:clip.mp4"}, {}},
        {"orvane://preferences", VeskURLSchemeManager::Preferences, {"showPreferences:pro"}, {}},
        {"orvane://logout", VeskURLSchemeManager::Logout, {"signOut"}, {}},
        // The share extension's shared web link has no command; only the
        // command is logged, never what follows it (the host in lower case,
        // as QUrl keeps it).
        {"orvane://createBookmark?url=https://example.com/page",
         VeskURLSchemeManager::NotFound,
         {},
         {notFound + "orvane://createbookmark"}},
        {"orvane://someday/path?token=secret-token#frag",
         VeskURLSchemeManager::NotFound,
         {},
         {notFound + "orvane://someday"}},
        {"file:", VeskURLSchemeManager::NotFound, {}, {notFound + "file:"}},
        {"orvane:", VeskURLSchemeManager::NotFound, {}, {notFound + "orvane:"}},
    };
    // The screen recording row expects "recordScreen:HD", which depends on this setting.
    VeskPreferences::setRecordInHD(true);
    // The annotate rows need an account; without one they would neither call nor log anything.
    signInLocally();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Calls and log are both emptied, so that each row is compared with its own effects alone.
        services->calls.clear();
        log.clear();
        // Asked after the log was cleared, so a line written by commandFor itself would show up as
        // an extra one in the comparison below.
        EXPECT_EQ(VeskURLSchemeManager::commandFor(QUrl(QString::fromUtf8(c.address))), c.command);
        EXPECT_EQ(text(run(QString::fromUtf8(c.address))), text(c.calls));
        EXPECT_EQ(text(commandLines()), text(c.logLines));
    }
    EXPECT_TRUE(services->allOnMainThread);
}

TEST_F(URLSchemeManagerTest, ScreenRecordingFollowsTheHDSetting)
{
    VeskPreferences::setRecordInHD(false);
    EXPECT_EQ(run("orvane://screen_recording"), QStringList{"recordScreen:SD"});
}

TEST_F(URLSchemeManagerTest, AnnotateWithoutAnAccountDoesNothingAtAll)
{
    // The rest of the test means something only if SetUp really left no account behind.
    ASSERT_FALSE(VeskAccountController::hasValidAccount());
    EXPECT_TRUE(run("orvane://annotate/aB3xY9").isEmpty());
    EXPECT_TRUE(run("orvane://annotate").isEmpty());
    // Not even the "Annotate." line is logged, so the account is checked before the command is
    // announced.
    EXPECT_TRUE(commandLines().isEmpty());
}

TEST_F(URLSchemeManagerTest, AuthIsHonouredOnlyWhileASignInIsPending)
{
    // SetUp has reset the sign-in state, so nothing is pending yet and the address is ignored.
    EXPECT_TRUE(run("orvane://auth").isEmpty());
    SignInState::beginPending();
    // Without a token the main window comes up on the sign-in screen.
    EXPECT_EQ(run("orvane://auth"), QStringList{"showMainWindow"});
}

TEST_F(URLSchemeManagerTest, CommandsWaitForTheApplicationAndRunAboutASecondAfterItIsReady)
{
    VeskURLSchemeManager::setAppIsReady(false);
    VeskURLSchemeManager::handleUrl(QUrl("orvane://screenshot"));
    // No events are processed between the two calls, so this first line must come from handleUrl
    // itself and not from a timer.
    EXPECT_EQ(commandLines(),
              QStringList{"[URL scheme command] App not yet ready, deferring url handler..."});
    // Still waiting after several retries.
    const auto deferrals = [this] {
        return commandLines().count("[URL scheme command] App not yet ready, deferring url handler...");
    };
    // Three lines mean the first refusal and two retries. The wait also runs the event loop that
    // the retries need.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deferrals() >= 3; }, 20000));
    EXPECT_TRUE(services->calls.isEmpty());

    QElapsedTimer sinceReady;
    sinceReady.start();
    VeskURLSchemeManager::setAppIsReady(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !services->calls.isEmpty(); }, 10000));
    // The command runs at the next retry, which is at most about a second away; 1300 ms leaves
    // some 300 ms for a slow machine.
    EXPECT_LE(sinceReady.elapsed(), 1300);
    // It ran once, and the retries stopped: one more would be due a second after the run.
    const qsizetype deferred = deferrals();
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    // Longer than the one second between retries, so a timer still running would fire within it
    // and add a call or a deferral line.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(1100));
    EXPECT_EQ(services->calls, QStringList{"takeScreenshot"});
    EXPECT_EQ(deferrals(), deferred);
}

// Signing in through "auth" against the local service.
class URLSchemeSignInTest : public SignInServiceFixture
{
protected:
    void SetUp() override
    {
        SignInServiceFixture::SetUp();
        // Without a pending sign-in the "auth" address would be ignored and the tests below would
        // wait in vain.
        SignInState::beginPending();
    }
    LogCapture log;
};

TEST_F(URLSchemeSignInTest, TheLastTokenInTheQueryWins)
{
    // Makes sure the shared controller exists before the link is handled; its result is not needed
    // here.
    VeskAccountController::sharedController();
    VeskURLSchemeManager::handleUrl(
        authLink({{"token", "not-a-token"}, {"refresh_token", "r"}, {"token", access}}));
    // The sign-in goes through the service and ends later, so the test waits for the account
    // instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([] { return VeskAccountController::hasValidAccount(); }, 10000));
    EXPECT_EQ(VeskAccountController::sharedController().account()->uid(), userId);
    // The refresh token is found although it stands between the two tokens.
    EXPECT_EQ(VeskAccountController::sharedController().account()->refreshToken(), "r");
}

TEST_F(URLSchemeSignInTest, AnEarlierGoodTokenIsOverriddenByALaterBadOne)
{
    VeskAccountController::sharedController();
    VeskURLSchemeManager::handleUrl(authLink({{"token", access}, {"token", "not-a-token"}}));
    // Every sign-in request answered, the bad token's with an error.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            // Both conditions are needed. The logged error alone could come while another request
            // is still under way, and an empty job list alone could be seen before any request has
            // started.
            return !log.startingWith(QStringLiteral("[URL scheme command] Login error")).isEmpty() &&
                   VSKAPIv5::shared().manager().jobCount() == 0;
        },
        10000));
    // Lets work already queued to the main thread finish, so that an account set late would still
    // be noticed below.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_FALSE(VeskAccountController::hasValidAccount());
}
