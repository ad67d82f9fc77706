/*
 * Exercises the delegate's decisions about quitting, its end on a signal, the upgrade of stored
 * action lists, window placement, and its reactions to activation and to finished processing. A
 * fake set of application services is installed before each test and withdrawn afterwards; it
 * reports running uploads and counts the calls it receives. A test that expects a question
 * schedules the answering click first, because the call under test does not return until the
 * question is answered. Preferences, account, notification center and recorder are shared by the
 * whole process, so the tests set the state they depend on before they act.
 */
#include "shell/KivraDelegate.h"
#include "foundation/ApplicationServices.h"
#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "recordings/control/VeskRecordScreenController.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Stands for an application whose uploads never run out: isUploading() stays true even after a
// cancellation, so a second attempt to quit in the same test meets uploads again.
class UploadingServices final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override {}
    bool isUploading() const override { return true; }
    void cancelAllUploads(std::function<void()> completion) override
    {
        // Counted before the completion is considered, so a cancellation that never reports back
        // still shows up in the count.
        ++cancels;
        // When this is false the completion is dropped and the caller has to rely on its own time
        // limit. When it is true the completion arrives 50 ms later through the event loop, so a
        // caller that blocks without processing events would not receive it.
        if (completesCancel)
            QTimer::singleShot(50, [completion] { completion(); });
    }
    void registerHotkeys() override { ++hotkeyRegistrations; }
    int cancels = 0;
    int hotkeyRegistrations = 0;
    bool completesCancel = true;
};

// Presses a button of the question once it is shown, and keeps its texts.
void answerQuestion(const QString& button, QString* text, QString* informative)
{
    // The timer fires inside the event loop that runs while the question is open, so this helper
    // must be called before the blocking call. The lambda copies the two pointers, not the
    // strings, so the strings have to live until the timer has fired.
    QTimer::singleShot(100, [=] {
        // The question blocks no other window, so it is found among the top-level windows.
        QMessageBox* box = nullptr;
        // Hidden boxes are passed over; with several visible ones the last in the list would be
        // answered.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible())
                box = candidate;
        // With no question on screen nothing is clicked and both strings keep their former
        // contents.
        if (!box)
            return;
        // A modal question would be returned here, so null shows that the other windows stay
        // usable while it waits.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        *text = box->text();
        *informative = box->informativeText();
        // The label must match exactly: a button labelled "&Yes" would not be pressed by "Yes",
        // and the question would stay open.
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == button)
                candidate->click();
    });
}
} // namespace

class KivraDelegateTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        services = std::make_shared<UploadingServices>();
        ApplicationServices::install(services);
    }
    void TearDown() override
    {
        // Withdraws the fake from the process-wide slot before the base class cleans up, so that
        // later tests do not reach this test's counters.
        ApplicationServices::install(nullptr);
        KivraTest::TearDown();
    }
    // Shared with the installed slot, so a test can read the counters, or change completesCancel,
    // after the installation.
    std::shared_ptr<UploadingServices> services;
};

// One delegate is asked twice. Yes cancels the uploads and allows the quit; No refuses it and must
// leave the uploads alone.
TEST_F(KivraDelegateTest, QuittingDuringUploadsAsksAndCancelsThemOnYes)
{
    KivraDelegate delegate;
    QString text;
    QString informative;
    answerQuestion(QStringLiteral("Yes"), &text, &informative);
    EXPECT_TRUE(delegate.applicationShouldTerminate());
    EXPECT_EQ(text, QStringLiteral("Uploads in progress."));
    EXPECT_EQ(informative,
              QStringLiteral("Are you sure you want to quit? If you quit, all uploads will be canceled."));
    EXPECT_EQ(services->cancels, 1);

    answerQuestion(QStringLiteral("No"), &text, &informative);
    EXPECT_FALSE(delegate.applicationShouldTerminate());
    // The counter is not reset between the two rounds, so it still holds the 1 from the first
    // answer.
    EXPECT_EQ(services->cancels, 1);
}

// The cancellation never reports its completion here, so the delegate has to stop waiting by
// itself and still agree to quit.
TEST_F(KivraDelegateTest, QuitWaitsForCancellationsFiveSecondsAtMost)
{
    services->completesCancel = false;
    KivraDelegate delegate;
    QString text;
    QString informative;
    answerQuestion(QStringLiteral("Yes"), &text, &informative);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(delegate.applicationShouldTerminate());
    // The clock also covers the 100 ms before the click, so a five second wait ends at roughly
    // 5100 ms. The bounds leave room for timer tolerance below and a slow machine above.
    EXPECT_GE(clock.elapsed(), 4900);
    EXPECT_LT(clock.elapsed(), 8000);
}

// SIGTERM asks nobody: the uploads are cancelled and the event loop ends at
// once, whatever window is open (a message box without an escape button
// refuses to close, which holds back a plain quit()).
TEST_F(KivraDelegateTest, ASignalCancelsTheUploadsAndEndsTheLoopWhateverWindowIsOpen)
{
    KivraDelegate delegate;
    QMessageBox box;
    box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.show();
    // Context of the fallback timer: it dies with the test, which cancels the pending exit(7)
    // before it could end the event loop of a later test.
    QObject guard;
    // Deferred by a timer because the call has to happen inside exec(); ending a loop that has not
    // started has no effect.
    QTimer::singleShot(50, &delegate, [&delegate] { delegate.terminateWithoutAsking(); });
    // The code 7 tells a loop ended by this fallback from one ended by the delegate, which gives
    // 0.
    QTimer::singleShot(3000, &guard, [] { QCoreApplication::exit(7); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(services->cancels, 1);
}

// The first row lacks 11 and 12 and gets both appended, in that order. The second already holds 11
// and stays as it is, although 12 is absent. The third holds 12, so just 11 is added. The stored
// order is kept and new entries go to the end.
TEST_F(KivraDelegateTest, OldActionListsGainTheTwoCapturesOnce)
{
    const struct
    {
        QList<int> stored;
        QList<int> expected;
    } rows[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 12}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11}},
        {{1, 2, 3, 12}, {1, 2, 3, 12, 11}},
    };
    for (const auto& row : rows) {
        VeskPreferences::setActions(row.stored, true);
        KivraDelegate::topUpActions();
        // The second call must change nothing: after the first one each list contains 11.
        KivraDelegate::topUpActions();
        EXPECT_EQ(VeskPreferences::actions(), row.expected);
    }
    // A stored list holding text reads as the registered default: nothing is stored.
    VeskPreferences::registerDefaults();
    const QVariantList withText{qint64(1), QStringLiteral("x")};
    UserDefaults::standard().setArray(QStringLiteral("veskSaveActions"), withText);
    KivraDelegate::topUpActions();
    // Reads the raw stored value, since actions() would answer the default and hide an overwritten
    // list.
    EXPECT_EQ(UserDefaults::standard().objectForKey(QStringLiteral("veskSaveActions")).toList(), withText);
}

TEST_F(KivraDelegateTest, WindowsAreCentredOnTheScreenGiven)
{
    QWidget window;
    window.resize(200, 100);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    KivraDelegate::centerWindow(&window, screen);
    const QRect visible = screen->availableGeometry();
    EXPECT_EQ(window.frameGeometry().center().x(), visible.center().x());
    const QPoint before = window.pos();
    // Without a screen the window must stay where the previous call put it.
    KivraDelegate::centerWindow(&window, nullptr);
    EXPECT_EQ(window.pos(), before);

    EXPECT_EQ(KivraDelegate::screenAt(visible.center()), screen);
    // A point outside all screens gives null, not the nearest screen.
    EXPECT_EQ(KivraDelegate::screenAt(QPoint(-100000, -100000)), nullptr);
    KivraDelegate delegate;
    EXPECT_EQ(delegate.screenForKivraUI(), QGuiApplication::primaryScreen());
}

// Each activation posts the focus notification; the shortcuts are registered
// only with a valid account, and the prize steps are posted while they are due.
TEST_F(KivraDelegateTest, ActivationPostsFocusAndRegistersShortcutsOnlyWithAnAccount)
{
    KivraDelegate delegate;
    int focus = 0;
    int prizes = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(
        QStringLiteral("KivraDidGainFocusNotification"), [&focus](const Notification&) { ++focus; },
        &delegate);
    center.addObserver(
        QStringLiteral("VeskUserDidAchieveGreatThingsNotification"),
        [&prizes](const Notification&) { ++prizes; }, &delegate);
    struct Case
    {
        const char* name;
        bool signedIn;
        bool prizeSteps;
        int registrations;
        int prizes;
    };
    const Case cases[] = {
        {"signed_out", false, false, 0, 0},
        {"signed_in", true, false, 1, 0},
        {"prize_steps_due", true, true, 1, 1},
    };
    for (const Case& c : cases) {
        // The observers stay registered through the whole loop, so the counts start again from
        // zero for each case.
        focus = prizes = services->hotkeyRegistrations = 0;
        VeskAccountController::sharedController().setAccount(
            c.signedIn ? std::make_shared<VSKAccount>(QStringLiteral("1"), QStringLiteral("a@example.test"),
                                                      QStringLiteral("t"), QStringLiteral("r"))
                       : nullptr);
        VeskPreferences::setShowPrizeSteps(c.prizeSteps);
        delegate.applicationDidBecomeActive();
        EXPECT_EQ(focus, 1) << c.name;
        EXPECT_EQ(services->hotkeyRegistrations, c.registrations) << c.name;
        EXPECT_EQ(prizes, c.prizes) << c.name;
    }
    VeskAccountController::sharedController().setAccount(nullptr);
}

// The end of processing clears the recorder's flag, whose state change then
// enables the Record and GIF tiles of the actions toolbar.
TEST_F(KivraDelegateTest, ProcessingDoneEnablesTheRecordAndGifTiles)
{
    // Collects the user info of each state change in posting order, which the checks by index
    // below depend on.
    QList<QVariantMap> posts;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        VeskRecordScreenController::ActionButtonStateChange,
        [&](const Notification& notification) { posts << notification.userInfo; });
    VeskRecordScreenController& recorder = VeskRecordScreenController::sharedController();
    recorder.setIsProcessing(true);
    // One change of the flag posts twice, once per tile. The size is asserted first because
    // posts[0] is read next.
    ASSERT_EQ(posts.size(), 2);
    EXPECT_FALSE(posts[0].value("state").toBool());

    KivraDelegate delegate;
    // Drops the two posts made by setIsProcessing(true), so that what follows comes from the
    // delegate's call.
    posts.clear();
    delegate.statusItemSetProcessingDone();
    EXPECT_FALSE(recorder.isProcessing());
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].value("VeskActionButtonTag").toInt(), 1);
    EXPECT_EQ(posts[1].value("VeskActionButtonTag").toInt(), 3);
    for (const QVariantMap& post : posts) {
        EXPECT_TRUE(post.value("state").toBool());
        EXPECT_EQ(post.value("tooltip").toString(), QString());
    }
    // Nothing to clear: no posts.
    posts.clear();
    delegate.statusItemSetProcessingDone();
    EXPECT_TRUE(posts.isEmpty());
    // The observer writes to the local list by reference, so it has to be gone before the test
    // returns.
    NotificationCenter::defaultCenter().removeObserver(token);
    recorder.resetForTesting();
}
