// The new-permission window: its two forms, the screen-recording row read
// from the desktop and its request, the animation when the application
// carries a readable one, closing ("permissionsSkiped") and quitting.

#include "settings/HostedWindowsFixture.h"

#include "platform/UserDefaults.h"
#include "settings/GIFView.h"
#include "settings/KivraNewPermission.h"
#include "settings/KivraNewPermissionManager.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QToolButton>

namespace {

class NewPermissionWindowTest : public HostedWindowsFixture
{
protected:
    static QStringList visibleTexts(const QWidget* view)
    {
        QStringList texts;
        // isVisibleTo asks whether the label would show if the view did, so the answer does not
        // depend on the window being on screen. Labels without text, such as pictures, are
        // skipped.
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    // The pictures of the windows in a folder of the test's own, without the
    // animation or with one that is no image.
    void picturesWithAnimation(const QByteArray* gifBytes)
    {
        // A null pointer means no animation file, and otherwise the bytes are written as they are.
        // Calling it again reuses the same folder: QFile::copy does not overwrite, so the pictures
        // of the first call stay, and an Onboarding.gif written earlier is not removed.
        const QString pictures = folder() + QStringLiteral("/pictures");
        QDir().mkpath(pictures);
        for (const QString& name :
             {QStringLiteral("main_kivra_logo"), QStringLiteral("OnboardingScreenRecording")})
            QFile::copy(OnboardingImages::path(name),
                        pictures + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (gifBytes) {
            QFile gif(pictures + QStringLiteral("/Onboarding.gif"));
            ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
            gif.write(*gifBytes);
        }
        // Switched last, because the copies above have to find their originals through
        // OnboardingImages first. The fixture's TearDown sets the folder back.
        OnboardingImages::setFolder(pictures);
    }
    static const QStringList& settingsAddresses()
    {
        // The order matters: the row test expects the first address to be the one that is opened.
        static const QStringList addresses{QStringLiteral("Privacy_ScreenCapture"),
                                           QStringLiteral("PrivacySecurity.extension"),
                                           QStringLiteral("com.apple.systempreferences")};
        return addresses;
    }
    static int settingsOpened(const LogCapture& log)
    {
        // One log line with this prefix counts as one opening of the settings.
        return log.startingWith(QStringLiteral("[permissions] settings for ")).size();
    }
};

} // namespace

TEST_F(NewPermissionWindowTest, EachFormHasItsExplanationAndOnlyTheRestrictedOneQuits)
{
    const QStringList steps{QStringLiteral("1. Delete Kivra from the list"),
                            QStringLiteral("2. Quit and reopen Kivra"),
                            QStringLiteral("3. Accept Kivra's permissions again")};
    for (const bool restricted : {false, true}) {
        SCOPED_TRACE(restricted ? "restricted" : "not restricted");
        KivraNewPermissionManager manager(restricted);
        KivraNewPermission* view = manager.permissionView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isRestricted(), restricted);
        EXPECT_EQ(view->explanationLabel()->text(),
                  restricted ? KivraNewPermission::RestrictedExplanation : KivraNewPermission::Explanation);
        const QStringList texts = visibleTexts(view);
        // Both forms must show all of these texts, the steps included; only the explanation and
        // the quit button depend on the form.
        for (const QString& text :
             QStringList{QStringLiteral("Attention required:"), QStringLiteral("Kivra needs new permissions"),
                         QStringLiteral("Screen recording"),
                         QStringLiteral("Share your screen during recordings")} +
                 steps)
            EXPECT_TRUE(texts.contains(text)) << qPrintable(text);
        EXPECT_EQ(view->quitButton()->isVisibleTo(view), restricted);
        EXPECT_EQ(view->quitButton()->text(), QStringLiteral("Quit Kivra"));
    }
    EXPECT_EQ(KivraNewPermission::Explanation,
              QStringLiteral("In order to keep providing reliable recordings, you need to re-accept Kivra's "
                             "permissions"));
}

TEST_F(NewPermissionWindowTest, ShowingItAgainSwitchesTheFormInTheSameWindow)
{
    KivraNewPermissionManager manager(false);
    KivraHostedWindow* window = manager.window();
    KivraNewPermission* view = manager.permissionView();
    // Closed first, so that showing the other form has to bring back the same window and view
    // rather than make new ones.
    window->close();
    manager.showKivraPermissionsWindowWithIsRestricted(true);
    EXPECT_EQ(manager.window(), window);
    EXPECT_EQ(manager.permissionView(), view);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(view->explanationLabel()->text(), KivraNewPermission::RestrictedExplanation);
    EXPECT_TRUE(view->quitButton()->isVisibleTo(view));
    // The way back is taken with the window still open, so the form also has to change without a
    // close in between.
    manager.showKivraPermissionsWindowWithIsRestricted(false);
    EXPECT_FALSE(view->quitButton()->isVisibleTo(view));
}

TEST_F(NewPermissionWindowTest, CloseStoresTheSkipAndQuitAsksToQuit)
{
    KivraNewPermissionManager manager(true);
    QSignalSpy hide(&manager, &KivraNewPermissionManager::hidePermissionsWindowRequested);
    QSignalSpy quit(&manager, &KivraNewPermissionManager::quitRequested);
    // The starting value, without which the stored skip below would prove nothing.
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("permissionsSkiped")));

    manager.permissionView()->quitButton()->click();
    EXPECT_EQ(quit.size(), 1);
    // Quitting and closing are separate requests: the quit button must not ask to hide the window
    // as well.
    EXPECT_TRUE(hide.isEmpty());

    // Closing with the permission still missing.
    onDisplay(false);
    QTest::mouseClick(manager.permissionView()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(hide.size(), 1);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("permissionsSkiped")));
    // Stored on disk at once, for the next start.
    UserDefaults::resetStandard();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("permissionsSkiped")));
}

TEST_F(NewPermissionWindowTest, TheRowShowsWhetherTheScreenCanBeRead)
{
    KivraNewPermissionManager readable(false);
    EXPECT_TRUE(readable.permissionView()->showsScreenRecordingGranted());
    onDisplay(false);
    // A second manager, made after the display is gone, has to read the state for itself. The
    // first one stays alive beside it.
    KivraNewPermissionManager unreadable(false);
    EXPECT_FALSE(unreadable.permissionView()->showsScreenRecordingGranted());
}

TEST_F(NewPermissionWindowTest, TheRowAsksFirstAndOnARefusalOpensTheSettings)
{
    // Without a display the screen cannot be read, so the request made after "OK" ends in a
    // refusal.
    onDisplay(false);
    KivraNewPermissionManager manager(false);
    // Made after the manager, so messages from building the window are not counted.
    LogCapture log;

    // Queued before the click: if the click waits inside the alert, only the fixture's timer,
    // which looks every 50 ms, can press the button.
    answerNextAlertWith(QStringLiteral("Cancel"));
    manager.permissionView()->screenRecordingRow()->click();
    ASSERT_TRUE(alertsAnswered());
    EXPECT_EQ(alertTitles.value(0), QStringLiteral("Screen capture permission required"));
    // Gives a wrong opening of the settings time to reach the log before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(settingsOpened(log), 0) << "Cancel opens nothing";

    answerNextAlertWith(QStringLiteral("OK"));
    manager.permissionView()->screenRecordingRow()->click();
    ASSERT_TRUE(alertsAnswered());
    // The first address already shows the advice: one alert, not one per address.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsOpened(log) == 1; }, 5000));
    const auto opened = log.startingWith(QStringLiteral("[permissions] settings for "));
    EXPECT_TRUE(opened.first().message.contains(settingsAddresses().first()))
        << qPrintable(opened.first().message);
    QMessageBox* advice = nullptr;
    // The test has no handle on the advice, so it is looked up among the top-level windows by its
    // object name. Hidden ones are passed over.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("KivraPermissionAdvice") && widget->isVisible())
            advice = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(advice, nullptr);
    EXPECT_EQ(advice->text(), QStringLiteral("Kivra cannot read the screen"));
    // Closed here so that it does not stay open during the granted part below.
    advice->close();

    // Granted: nothing to open.
    onDisplay(true);
    // Restarts the count, as the refusal above has already logged one opening.
    log.clear();
    // The row asks even when the permission is there, so an answer is needed here too; the
    // difference is that "OK" then opens no settings.
    answerNextAlertWith(QStringLiteral("OK"));
    manager.permissionView()->screenRecordingRow()->click();
    ASSERT_TRUE(alertsAnswered());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return manager.permissionView()->showsScreenRecordingGranted(); }, 5000));
    EXPECT_EQ(settingsOpened(log), 0);
}

TEST_F(NewPermissionWindowTest, TheAnimationIs448WideInTheProportionsOfTheFile)
{
    KivraNewPermissionManager manager(false);
    GIFView* animation = manager.permissionView()->animation();
    ASSERT_NE(animation, nullptr);
    // Half of the file's pixels in each direction: 896 / 2 = 448 and 504 / 2 = 252.
    EXPECT_EQ(animation->size(), QSize(448, 252)) << "896 x 504 pixels";
    EXPECT_EQ(animation->imageSize(), QSizeF(448, 252));
    QSignalSpy loaded(animation, &GIFView::loadFinished);
    // The load may have ended before the spy was attached, and waiting would then time out. The
    // movie is looked at first, and the signal is awaited only if there is none.
    ASSERT_TRUE(animation->movie() || loaded.wait(10000));
    EXPECT_NE(animation->movie(), nullptr);
}

TEST_F(NewPermissionWindowTest, AMissingOrUnreadableAnimationIsLeftOutWithOneLogLine)
{
    const QByteArray corrupt = QByteArray("GIF89a") + QByteArray(40, '\x01');
    // Missing has to come first, because the folder is shared by both rounds and would still hold
    // the corrupt file afterwards. The cast gives both entries of the list the same pointer type,
    // which a bare nullptr would not.
    for (const QByteArray* gif : {static_cast<const QByteArray*>(nullptr), &corrupt}) {
        SCOPED_TRACE(gif ? "corrupt" : "missing");
        picturesWithAnimation(gif);
        // A new capture in each round, so the count of one covers this manager alone.
        LogCapture log;
        KivraNewPermissionManager manager(false);
        EXPECT_EQ(manager.permissionView()->animation(), nullptr);
        // Exactly one line: the gap must be reported, but not repeated for the same file.
        EXPECT_EQ(log.startingWith(QStringLiteral("[permissions]")).size(), 1);
        EXPECT_TRUE(log.anyContains(QStringLiteral("Onboarding.gif")));
        // The rest of the screen stands.
        EXPECT_TRUE(
            visibleTexts(manager.permissionView()).contains(QStringLiteral("2. Quit and reopen Kivra")));
    }
}
