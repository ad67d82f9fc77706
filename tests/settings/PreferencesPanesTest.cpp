// The General, Recording and Account panes against the local service: each
// stores its keys and sends its events; a free account gets the upgrade offer
// where a paid one stores the choice.

#include "settings/SettingsFixture.h"

#include "service/ui/VeskProFeature.h"
#include "settings/VeskGeneralPreferencesViewController.h"
#include "settings/VeskProAccountPreferencesViewController.h"
#include "settings/VeskVideoPreferencesViewController.h"
#include "support/ButtonLegibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>

namespace {

// Chooses an item as the user does: selected, then activated.
void choose(QComboBox* menu, int index)
{
    // Selecting an item from code does not make Qt emit activated, which is reserved for the
    // user's choice. Both steps are needed: the first moves the selection, the second runs the
    // pane's handler.
    menu->setCurrentIndex(index);
    emit menu->activated(index);
}

// Adds one shared check for the upgrade offer to the settings fixture. The tests follow a pattern:
// set plan and preferences, build the pane, act on its controls, then read back the preferences
// and the recorded events. A plan or preference changed while a pane is open is followed by
// viewWillAppear(), which makes the pane read it again.
class PreferencesPanesTest : public SettingsFixture
{
protected:
    // Checks that the shared upgrade window and the newest upgrade_clicked event tell the same
    // story: the title appears in both, while the number is checked on the window alone. Because
    // the newest event is used, earlier offers in the same test do no harm.
    void expectOffer(const QString& title, int feature)
    {
        VeskUpgradeWindow& upgrade = VeskUpgradeWindow::sharedController();
        EXPECT_EQ(upgrade.windowTitle(), title);
        EXPECT_EQ(upgrade.feature(), feature);
        const auto offers = eventsNamed(QStringLiteral("upgrade_clicked"));
        // Guards last(), which must not be called on an empty list. A failed ASSERT leaves only
        // this helper; the calling test goes on.
        ASSERT_FALSE(offers.isEmpty());
        EXPECT_EQ(offers.last().properties.value(QStringLiteral("feature")).toString(), title);
        EXPECT_EQ(offers.last().source, QStringLiteral("preferences"));
    }
};

} // namespace

TEST_F(PreferencesPanesTest, GeneralPaneCopyChoicesFollowThePlan)
{
    setPlan(false);
    VeskPreferences::setCopyDirectLinkEnabled(true);
    // A paid choice is stored although the plan is free, so the pane has to fall back to index 0
    // instead of showing what is stored.
    VeskPreferences::setCopyContentType(1);
    VeskGeneralPreferencesViewController pane;
    pane.show();
    QComboBox* copy = pane.contentCopyOptions();
    EXPECT_EQ(copy->currentIndex(), 0) << "a free account sees the share link";

    struct Case
    {
        int index;
        int feature;
    };
    // Each pair is a menu index and the feature number its offer must carry. After each refusal
    // both the menu and the stored value are back at 0, so the second pass starts like the first.
    for (const Case& test : QList<Case>{{1, 1}, {2, 2}}) {
        SCOPED_TRACE(test.index);
        choose(copy, test.index);
        expectOffer(VeskGeneralPreferencesViewController::UpgradeTitle, test.feature);
        EXPECT_EQ(copy->currentIndex(), 0);
        EXPECT_EQ(VeskPreferences::copyContentType(), 0);
    }

    setPlan(true);
    // The offers made to the free account are dropped, so the empty event list checked below
    // speaks only for the paid choice.
    analytics->clear();
    pane.viewWillAppear();
    EXPECT_EQ(copy->itemText(1), QStringLiteral("Content")) << "no badge on a paid plan";
    choose(copy, 2);
    EXPECT_EQ(VeskPreferences::copyContentType(), 2);
    EXPECT_TRUE(eventsNamed(QStringLiteral("upgrade_clicked")).isEmpty());

    // With the direct link off the stored direct link shows the share link,
    // and "Direct link" is hidden.
    VeskPreferences::setCopyDirectLinkEnabled(false);
    pane.viewWillAppear();
    EXPECT_EQ(copy->currentIndex(), 0);
    // The item is hidden in the popup list, not removed, so row 2 still exists and the other
    // choices keep their indexes.
    EXPECT_TRUE(qobject_cast<QListView*>(copy->view())->isRowHidden(2));
}

TEST_F(PreferencesPanesTest, GeneralPaneStoresItsSettings)
{
    QStringList played;
    // Both hooks are shared by all panes and hold references to this test's local lists, so they
    // have to be reset before the function returns.
    VeskGeneralPreferencesViewController::hooks().playSound = [&](const QString& file) { played << file; };
    QList<std::pair<bool, QString>> launches;
    VeskGeneralPreferencesViewController::hooks().setLaunchAtLoginEnabled = [&](bool on,
                                                                                const QString& source) {
        launches << std::pair{on, source};
    };
    // A named sound in the user's sound theme folder.
    const QString sound = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/sounds/freedesktop/stereo/bell.oga");
    QDir().mkpath(QFileInfo(sound).path());
    // An empty file is enough, because the hook above replaces playback and only the name and path
    // matter. It has to exist before the pane is built for the menu to list it.
    QFile(sound).open(QIODevice::WriteOnly);

    VeskGeneralPreferencesViewController pane;
    pane.show();
    QComboBox* sounds = pane.sounds();
    EXPECT_EQ(sounds->itemText(0), QStringLiteral("Default"));
    // The menu shows the file name without its ending, so bell.oga is found as "bell", which is
    // also the name that gets stored.
    const int bell = sounds->findText(QStringLiteral("bell"));
    ASSERT_GE(bell, 0);
    choose(sounds, bell);
    EXPECT_EQ(VeskPreferences::uploadSoundName(), QStringLiteral("bell"));
    EXPECT_EQ(played, QStringList{QFileInfo(sound).absoluteFilePath()});
    choose(sounds, 0);
    EXPECT_EQ(VeskPreferences::uploadSoundName(), QStringLiteral("Default"));
    EXPECT_EQ(played.size(), 1) << "the default sound plays nothing";

    // No starting state is set here: the box must begin switched on, so that one click stores
    // false.
    pane.inAppNotifications()->click();
    EXPECT_FALSE(VeskPreferences::shouldReceiveInAppNotifications());
    // Fixing the state first makes the direction of the click certain: from off to on, so the hook
    // receives true. The boxes below are set to on first, so their click stores false.
    pane.launchAtLogin()->setChecked(false);
    pane.launchAtLogin()->click();
    EXPECT_EQ(launches, (QList<std::pair<bool, QString>>{{true, QStringLiteral("preferences")}}));
    pane.autoDetectedMeetings()->setChecked(true);
    pane.autoDetectedMeetings()->click();
    EXPECT_FALSE(VeskPreferences::notificationsAutodetectedMeetings());
    pane.showIconInDockButton()->setChecked(true);
    pane.showIconInDockButton()->click();
    EXPECT_FALSE(VeskPreferences::shouldShowIconInDock());

    // The button switches between two texts: the first click must change it and the second must
    // bring the original back.
    const QString version = pane.versionButton()->text();
    pane.versionButton()->click();
    EXPECT_NE(pane.versionButton()->text(), version);
    pane.versionButton()->click();
    EXPECT_EQ(pane.versionButton()->text(), version);
    // The version line is quiet but readable on the pane.
    const ButtonLegibility::Legibility seen =
        ButtonLegibility::legibility(pane.versionButton()->grab().toImage());
    EXPECT_GE(seen.ratio, 3.0) << seen.title.name().toStdString() << " on "
                               << seen.background.name().toStdString();
    // Puts back empty hooks, since the ones set above refer to lists that end with this test.
    VeskGeneralPreferencesViewController::hooks() = {};
}

TEST_F(PreferencesPanesTest, RecordingPaneKeepsFreeAccountsAt720p)
{
    setPlan(false);
    VeskVideoPreferencesViewController pane;
    pane.show();
    QComboBox* quality = pane.recordVideoQuality();
    // The tag is the value an item carries under Qt::UserRole + 1 and the value that is stored; it
    // is not a menu index. Here 0 stands for 1080p, 1 for 720p and 3 for 4K.
    struct Case
    {
        int tag;
        int feature;
        QString word;
    };
    for (const Case& test : QList<Case>{{0, 4, QStringLiteral("1080p")}, {3, 5, QStringLiteral("4k")}}) {
        SCOPED_TRACE(test.tag);
        EXPECT_TRUE(
            quality->itemText(quality->findData(test.tag, Qt::UserRole + 1)).contains(QStringLiteral("PRO")));
        // Each pass starts with no events, which is what lets the check below demand exactly one
        // quality event.
        analytics->clear();
        choose(quality, quality->findData(test.tag, Qt::UserRole + 1));
        expectOffer(VeskVideoPreferencesViewController::QualityUpgradeTitle, test.feature);
        EXPECT_EQ(quality->currentData(Qt::UserRole + 1).toInt(), 1) << "back to 720p";
        EXPECT_EQ(VeskPreferences::recordVideoQuality(), 1);
        // The event names the quality that was asked for, even though it was refused: choosing 4K
        // reports "4k" while the stored tag returns to 1.
        const auto changed = eventsNamed(QStringLiteral("Video Recording Quality Changed"));
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed.first().properties.value(QStringLiteral("quality")).toString(), test.word);
    }

    // A paid account reaches 1080p and 4K.
    setPlan(true);
    pane.viewWillAppear();
    EXPECT_FALSE(quality->itemText(0).contains(QStringLiteral("PRO")));
    // The stored tag goes from 1 to 3 and then to 0, so each pass is a real change and cannot
    // succeed on a value left from before.
    for (int tag : {3, 0}) {
        analytics->clear();
        choose(quality, quality->findData(tag, Qt::UserRole + 1));
        EXPECT_EQ(VeskPreferences::recordVideoQuality(), tag);
        EXPECT_TRUE(eventsNamed(QStringLiteral("upgrade_clicked")).isEmpty());
    }
}

TEST_F(PreferencesPanesTest, RecordingPaneStoresItsOtherSettings)
{
    setPlan(false);
    // Set before the pane is shown, so the row is hidden from the start; it is switched on at the
    // end to see the row appear.
    VeskPreferences::setSystemAudioFeatureEnabled(false);
    VeskVideoPreferencesViewController pane;
    pane.show();
    EXPECT_FALSE(pane.systemAudioRow()->isVisible());

    // Any GIF quality is stored, and its word reported.
    choose(pane.gifQuality(), 2);
    EXPECT_EQ(VeskPreferences::recordQuality(), 2);
    // value(0) gives an empty event when none was sent, so a missing event fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(eventsNamed(QStringLiteral("Recording Quality Changed"))
                  .value(0)
                  .properties.value("quality")
                  .toString(),
              QStringLiteral("low"));

    pane.timerInMenubar()->setChecked(true);
    pane.timerInMenubar()->click();
    EXPECT_FALSE(VeskPreferences::shouldShowTimerInMenubar());
    EXPECT_EQ(eventsNamed(QStringLiteral("video_timer_in_menubar_changed"))
                  .value(0)
                  .properties.value("state")
                  .toString(),
              QStringLiteral("Off"));
    // This box is not preset, so it must start off for a single click to report "On". The box for
    // recording Kivra's own windows below relies on the same.
    pane.hlsUploadsCheckbox()->click();
    EXPECT_EQ(eventsNamed(QStringLiteral("video_hls_selection_changed"))
                  .value(0)
                  .properties.value("state")
                  .toString(),
              QStringLiteral("On"));
    pane.showWebcam()->setChecked(true);
    pane.showWebcam()->click();
    EXPECT_FALSE(VeskPreferences::shouldShowWebCam());
    pane.recordKivraWindowsCheckbox()->click();
    EXPECT_TRUE(VeskPreferences::recordKivraWindowsEnabled());

    // Automatic saving is a paid feature.
    pane.autosaveDropsCheckbox()->click();
    // The offer takes its title from the box's own label with the outer spaces removed. The click
    // is then undone, so neither the box nor the preference stays on.
    expectOffer(pane.autosaveDropsCheckbox()->text().trimmed(), 6);
    EXPECT_FALSE(pane.autosaveDropsCheckbox()->isChecked());
    EXPECT_FALSE(VeskPreferences::shouldAutosaveDrops());

    VeskPreferences::setSystemAudioFeatureEnabled(true);
    pane.viewWillAppear();
    EXPECT_TRUE(pane.systemAudioRow()->isVisible());
}

TEST_F(PreferencesPanesTest, AccountPaneFollowsTheAccount)
{
    setPlan(true, QStringLiteral("Team Plan"));
    VeskProAccountPreferencesViewController pane;
    pane.show();
    const QString email = VeskAccountController::sharedController().account()->email();
    // The e-mail may arrive later through the event loop, so the test waits up to two seconds
    // instead of reading it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.email()->text() == email; }, 2000));
    EXPECT_EQ(pane.accountStatus()->text(), QStringLiteral("Team Plan"));

    // An account without a plan keeps the plan text.
    auto other =
        std::make_shared<VSKAccount>(userId, QStringLiteral("other@example.com"), accessToken, refreshToken);
    VeskAccountController::sharedController().setAccount(other);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pane.email()->text() == QStringLiteral("other@example.com"); }, 2000));
    // The wait above shows that the pane has already handled the new account, so this is the
    // settled plan text and not one read too early.
    EXPECT_EQ(pane.accountStatus()->text(), QStringLiteral("Team Plan"));

    // Signing out is different from having an account without a plan: here the plan text must be
    // emptied along with the e-mail.
    VeskAccountController::sharedController().setAccount(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.email()->text().isEmpty(); }, 2000))
        << "emptied on sign-out";
    EXPECT_TRUE(pane.accountStatus()->text().isEmpty());
}

TEST_F(PreferencesPanesTest, TheDeletionFormCarriesTheAccount)
{
    struct Case
    {
        QString email;
        QString plan;
        QString fragment;
    };
    // The fragment is a list of fields joined by &, so an & inside a plan name has to be encoded:
    // "Team & Pro" becomes Team%20%26%20Pro. The @ and + of an address stay as they are, and an
    // empty plan still leaves "plan=" in place.
    const QList<Case> cases{
        {QStringLiteral("ann@example.com"), QStringLiteral("Pro"),
         QStringLiteral("email=ann@example.com&plan=Pro")},
        {QStringLiteral("ann+x@example.com"), QStringLiteral("Team & Pro"),
         QStringLiteral("email=ann+x@example.com&plan=Team%20%26%20Pro")},
        {QStringLiteral("ann@example.com"), QString(), QStringLiteral("email=ann@example.com&plan=")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.plan.toStdString());
        const QUrl url = VeskProAccountPreferencesViewController::deletionFormURL(
            QStringLiteral("http://127.0.0.1:1/forms/account-deletion"), test.email, test.plan);
        // The e-mail and plan belong in the fragment, which HTTP clients do not send with the
        // request; the query holds only the fixed source.
        EXPECT_EQ(url.query(), QStringLiteral("utm_source=macappstore"));
        EXPECT_EQ(url.fragment(QUrl::FullyEncoded), test.fragment);
        EXPECT_EQ(url.path(), QStringLiteral("/forms/account-deletion"));
    }

    // The registered address is the service's page, and the service has it.
    VeskProAccountPreferencesViewController::registerDefaults(api().toString() + QStringLiteral("/"));
    setPlan(true, QStringLiteral("Team & Pro"));
    QList<QUrl> presented;
    // The hook takes the place of showing the form and keeps the address. It refers to a local
    // list, so it is reset straight after the click, before an ASSERT could leave the test.
    VeskProAccountPreferencesViewController::hooks().presentForm = [&](const QUrl& address,
                                                                       const QString& title, QWidget*) {
        presented << address;
        EXPECT_EQ(title, QStringLiteral("Account deletion"));
    };
    VeskProAccountPreferencesViewController pane;
    pane.deleteButton()->click();
    VeskProAccountPreferencesViewController::hooks() = {};
    ASSERT_EQ(presented.size(), 1);
    // With query and fragment removed, only the page address is compared; the encoded plan is
    // checked separately below.
    EXPECT_EQ(presented.first().toString(QUrl::RemoveQuery | QUrl::RemoveFragment),
              api().toString() + QStringLiteral("/forms/account-deletion"));
    EXPECT_TRUE(
        presented.first().fragment(QUrl::FullyEncoded).endsWith(QStringLiteral("&plan=Team%20%26%20Pro")));
    // Fetching the recorded address shows that the local service really answers at the path the
    // pane builds.
    const auto page = TestHttp::get(presented.first());
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Account deletion"));
}
