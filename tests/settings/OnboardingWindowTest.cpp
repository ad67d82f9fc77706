// The onboarding window: its two groups, the rows read from the desktop's
// facts (again whenever Kivra becomes active), granting from a row, the
// continue rule, and finishing, which records the account's e-mail.

#include "settings/HostedWindowsFixture.h"

#include "foundation/ApplicationEdition.h"
#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/KivraNewOnboarding.h"
#include "settings/KivraNewOnboardingManager.h"
#include "settings/PermissionRow.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

namespace {

// Drives the onboarding window with real clicks and notifications, then compares its rows, its
// continue button and the stored e-mails with what the test desktop offers. Some tests build a
// bare view and refresh it themselves; others build a manager, whose view has its rows filled in
// as soon as the manager exists. Display, camera, account and edition are therefore set up before
// the view or manager, unless the test is about a later change. The edition flag, the user
// defaults and the signed-in account are shared by the whole process, so a value left behind would
// reach the next test.
class OnboardingWindowTest : public HostedWindowsFixture
{
protected:
    // The edition test ends its loop with the store flag still set. Clearing it here, ahead of the
    // fixture's own teardown, keeps later tests on the direct edition.
    void TearDown() override
    {
        ApplicationEdition::setIsMAS(false);
        HostedWindowsFixture::TearDown();
    }
    // Keeps the order of the rows, so a comparison with a literal list checks their sequence as
    // well as which rows are there.
    static QStringList names(const QList<PermissionRow*>& rows)
    {
        QStringList found;
        for (const PermissionRow* row : rows)
            found << row->item().name;
        return found;
    }
    // Looks through the required group first, then the later one, because the accessibility row
    // changes group with the edition. Callers use the result without a null check, so ask only for
    // a type the view shows.
    static PermissionRow* row(KivraNewOnboarding* view, PermissionType type)
    {
        for (const bool later : {false, true})
            for (PermissionRow* candidate : view->rows(later))
                if (candidate->item().type == type)
                    return candidate;
        return nullptr;
    }
    // Checks the rule and its three visible effects together: label, enabled state and opacity
    // must all follow allRequiredGranted(). A button that is dimmed but still clickable would fail
    // here.
    static void expectContinue(KivraNewOnboarding* view, bool ready)
    {
        EXPECT_EQ(view->allRequiredGranted(), ready);
        EXPECT_EQ(view->continueButton()->text(),
                  ready ? QStringLiteral("Continue") : QStringLiteral("Grant permissions to continue"));
        EXPECT_EQ(view->continueButton()->isEnabled(), ready);
        EXPECT_DOUBLE_EQ(view->continueOpacity(), ready ? 1.0 : 0.4);
    }
    // Despite its name, the key holds the e-mails of accounts that have already finished the
    // onboarding. The stored order is kept, and a removed key reads as an empty list.
    static QStringList seenOnboarding()
    {
        QStringList emails;
        for (const QVariant& email :
             UserDefaults::standard().arrayForKey(QStringLiteral("shouldShowOnboarding")))
            emails << email.toString();
        return emails;
    }
};

} // namespace

TEST_F(OnboardingWindowTest, AccessibilityIsRequiredExceptInTheStoreEdition)
{
    // Both editions list the same four permissions. Only Accessibility moves, from the end of the
    // required group to the head of the later one.
    const struct
    {
        bool isMAS;
        QStringList required;
        QStringList later;
    } editions[] = {
        {false,
         {QStringLiteral("Screen Recording"), QStringLiteral("Accessibility")},
         {QStringLiteral("Camera"), QStringLiteral("Microphone")}},
        {true,
         {QStringLiteral("Screen Recording")},
         {QStringLiteral("Accessibility"), QStringLiteral("Camera"), QStringLiteral("Microphone")}},
    };
    for (const auto& edition : editions) {
        SCOPED_TRACE(edition.isMAS ? "store edition" : "direct edition");
        // The flag is set before each pass builds a new view, so the test makes no claim that an
        // existing view regroups its rows.
        ApplicationEdition::setIsMAS(edition.isMAS);
        KivraNewOnboarding view;
        EXPECT_EQ(names(view.rows(false)), edition.required);
        EXPECT_EQ(names(view.rows(true)), edition.later);
    }
}

TEST_F(OnboardingWindowTest, ContinueNeedsOnlyTheRequiredPermissions)
{
    // Screen and XTEST on the private display; no camera, no sound server.
    KivraNewOnboardingManager manager;
    // No refresh is called here: the rows are expected to be read already when the manager hands
    // out its view.
    KivraNewOnboarding* view = manager.onboardingView();
    EXPECT_EQ(row(view, PermissionType::screenRecording)->statusImageName(),
              QStringLiteral("OnboardingPermissionGranted"));
    EXPECT_EQ(row(view, PermissionType::accessibility)->statusImageName(),
              QStringLiteral("OnboardingPermissionGranted"));
    EXPECT_EQ(row(view, PermissionType::camera)->statusImageName(), QStringLiteral("enablePermission"));
    EXPECT_EQ(row(view, PermissionType::audio)->statusImageName(), QStringLiteral("enablePermission"));
    // Camera and microphone are still waiting at this point, yet the button is ready, so the later
    // group has no say in the rule.
    expectContinue(view, true);
}

TEST_F(OnboardingWindowTest, WithNothingGrantedOnlyTheCloseButtonFinishes)
{
    // The display goes away before the manager is built, so the first reading already finds
    // neither screen recording nor accessibility.
    onDisplay(false);
    signIn(QStringLiteral("new@example.com"));
    KivraNewOnboardingManager manager;
    KivraNewOnboarding* view = manager.onboardingView();
    expectContinue(view, false);
    // A disabled button ignores the click, so the window stays open, the main window is not shown
    // and no e-mail is stored.
    QTest::mouseClick(view->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(manager.window()->isVisible());
    EXPECT_EQ(services->shown, 0);
    EXPECT_TRUE(seenOnboarding().isEmpty());

    // Closing counts as finishing even with nothing granted: it records the account just as
    // Continue does.
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(manager.window()->isVisible());
    EXPECT_EQ(services->shown, 1) << "the main window shows";
    EXPECT_EQ(seenOnboarding(), QStringList{QStringLiteral("new@example.com")});
    EXPECT_FALSE(VeskPreferences::shouldShowOnboardingToMail(QStringLiteral("new@example.com")));
}

TEST_F(OnboardingWindowTest, ContinueRecordsTheEmailOnceAndNothingWithoutAnAccount)
{
    signIn(QStringLiteral("ready@example.com"));
    // Another account's e-mail is stored first, to show that finishing appends to the list instead
    // of replacing it.
    UserDefaults::standard().setArray(QStringLiteral("shouldShowOnboarding"),
                                      {QStringLiteral("other@example.com")});
    KivraNewOnboardingManager manager;
    KivraNewOnboarding* view = manager.onboardingView();
    QTest::mouseClick(view->continueButton(), Qt::LeftButton);
    EXPECT_FALSE(manager.window()->isVisible());
    EXPECT_EQ(seenOnboarding(),
              (QStringList{QStringLiteral("other@example.com"), QStringLiteral("ready@example.com")}));
    // The same account finishes a second time. The e-mail must still be counted once, so recording
    // has to check for an existing entry.
    manager.showKivraOnboardingWindow();
    QTest::mouseClick(view->continueButton(), Qt::LeftButton);
    EXPECT_EQ(seenOnboarding().count(QStringLiteral("ready@example.com")), 1);

    VeskAccountController::sharedController().setAccount(nullptr);
    // The list is emptied along with the sign-out; otherwise the two earlier e-mails would hide
    // whether this last finish stored anything.
    UserDefaults::standard().removeObject(QStringLiteral("shouldShowOnboarding"));
    manager.showKivraOnboardingWindow();
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    // Two clicks on Continue and one on close make three. The main window is shown after each
    // finish, with or without an account.
    EXPECT_EQ(services->shown, 3);
    EXPECT_FALSE(manager.window()->isVisible());
    EXPECT_TRUE(seenOnboarding().isEmpty()) << "no account, nothing stored";
}

TEST_F(OnboardingWindowTest, BecomingActiveReadsEveryRowAgain)
{
    onDisplay(false);
    KivraNewOnboarding view;
    // A view without a manager is read by hand here, which gives the test a known starting point
    // with nothing granted.
    view.refreshPermissions();
    expectContinue(&view, false);
    // This unusable camera appears after the first reading, so finding it denied further down
    // proves that the notification reread the camera row too, not just the display rows.
    addCamera(false);

    onDisplay(true);
    EXPECT_FALSE(view.allRequiredGranted()) << "nothing is watched between activations";
    NotificationCenter::defaultCenter().post(KivraNewOnboarding::FocusNotification);
    expectContinue(&view, true);
    // Positions in permissions() are fixed by these tests: index 2 is the camera and index 3 the
    // microphone.
    EXPECT_TRUE(view.permissions().at(2).isDenied) << "the camera node nobody can use";
    EXPECT_EQ(row(&view, PermissionType::camera)->statusImageName(),
              QStringLiteral("OnboardingPermissionNotGranted"));
    EXPECT_FALSE(view.permissions().at(3).isDenied) << "no sound server is not a refusal";
}

TEST_F(OnboardingWindowTest, ARefusedPermissionOpensItsSettingsAndAnyOtherIsRequested)
{
    addCamera(false);
    KivraNewOnboardingManager manager;
    KivraNewOnboarding* view = manager.onboardingView();
    PermissionRow* camera = row(view, PermissionType::camera);
    ASSERT_TRUE(camera->item().isDenied);

    // Capturing starts just before the click, so what the log holds comes from the click and not
    // from building the window.
    LogCapture log;
    camera->grantButton()->click();
    EXPECT_TRUE(log.anyContains(QStringLiteral("Privacy_Camera"))) << "the camera's settings";
    // The alert says why and how to grant it here.
    QMessageBox* advice = nullptr;
    // The advice is searched for after click() has returned, so the alert must open without
    // blocking. A modal exec() would hold the test inside the click.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("KivraPermissionAdvice") && widget->isVisible())
            advice = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(advice, nullptr);
    EXPECT_EQ(advice->text(), QStringLiteral("Kivra cannot use the camera"));
    EXPECT_TRUE(advice->informativeText().contains(QStringLiteral("\"video\" group")));
    advice->close();
    // One click does one thing: a refused camera leads to the settings and the advice, and no
    // request may be logged beside them.
    EXPECT_TRUE(log.startingWith(QStringLiteral("[permissions] camera requested")).isEmpty());

    // No node any more: nothing refused, so the row asks; a usable camera
    // plugged in meanwhile answers the request, and the row follows on the
    // next turn of the event loop.
    QFile::remove(QDir(devices()).filePath(QStringLiteral("video0")));
    // The row acts on its last reading. Without this refresh it would still count as refused, and
    // the next click would open the settings again.
    view->refreshPermissions();
    ASSERT_FALSE(view->permissions().at(2).isDenied);
    EXPECT_EQ(camera->statusImageName(), QStringLiteral("enablePermission"));
    // The usable camera is added after the refresh, so the row still shows it as not granted and
    // the click has to send a request.
    addCamera(true);
    log.clear();
    camera->grantButton()->click();
    EXPECT_FALSE(log.startingWith(QStringLiteral("[permissions] camera requested: granted")).isEmpty());
    EXPECT_FALSE(view->permissions().at(2).isGranted) << "the answer arrives through the event loop";
    // Runs the event loop for up to five seconds and stops as soon as the answer has reached the
    // view.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->permissions().at(2).isGranted; }, 5000));
    EXPECT_EQ(camera->statusImageName(), QStringLiteral("OnboardingPermissionGranted"));
}

TEST_F(OnboardingWindowTest, ThePictureTakesItsProportionsOr280WhenMissing)
{
    {
        // This view lives in its own scope and is gone before the image folder changes. The
        // picture is fitted to a width of 370, so the height is 370 * 500 / 740 = 250.
        KivraNewOnboarding view;
        EXPECT_EQ(view.onboardingImage()->size(), QSize(370, 250)) << "740 x 500 pixels";
    }
    OnboardingImages::setFolder(folder());
    // The capture must exist before the view, because building the view is what looks for the
    // picture and logs the one line about it.
    LogCapture log;
    KivraNewOnboarding view;
    EXPECT_EQ(view.onboardingImage()->size(), QSize(370, 280));
    EXPECT_EQ(log.startingWith(QStringLiteral("[permissions]")).size(), 1);
    EXPECT_TRUE(log.anyContains(QStringLiteral("Onboarding-1")));
}

// A first start greets the user; once someone finished the onboarding here,
// or the permissions were reset, the screen asks to accept them again.
TEST_F(OnboardingWindowTest, AFirstStartIsGreetedAndALaterOneAsksToAcceptAgain)
{
    struct Case
    {
        const char* name;
        QStringList seen;
        bool reset;
        QString heading;
        QString explanation;
    };
    // The cases try neither sign, then a stored e-mail alone, then the reset flag alone. Either
    // sign is enough for the second wording, and the e-mail need not belong to the current
    // account.
    const Case cases[] = {
        {"first start",
         {},
         false,
         KivraNewOnboarding::FirstStartHeading,
         KivraNewOnboarding::FirstStartExplanation},
        {"another account finished it",
         {"a@example.com"},
         false,
         "Attention required:",
         "you need to re-accept Kivra\u2019s permissions"},
        {"the permissions were reset",
         {},
         true,
         "Attention required:",
         "you need to re-accept Kivra\u2019s permissions"},
    };
    for (const Case& c : cases) {
        // Both keys are written on every pass, so the e-mail of the second case cannot decide the
        // outcome of the third.
        UserDefaults::standard().setObject(QStringLiteral("shouldShowOnboarding"), c.seen);
        UserDefaults::standard().setBool(QStringLiteral("KivraDidResetPermissions"), c.reset);
        KivraNewOnboarding view;
        view.show();
        EXPECT_EQ(view.heading()->text(), c.heading) << c.name;
        EXPECT_TRUE(view.description()->text().contains(c.explanation)) << c.name;
        // The closing words are the same for both wordings, so only the part before them depends
        // on the case.
        EXPECT_TRUE(view.description()->text().endsWith("GIFs to elevate collaboration")) << c.name;
    }
    // The last case leaves the flag true, and a later test would otherwise start as if the
    // permissions had been reset.
    UserDefaults::standard().removeObject(QStringLiteral("KivraDidResetPermissions"));
}
