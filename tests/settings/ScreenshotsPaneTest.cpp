// The Screenshots pane and the automatic-upload folder check, with real
// folders, the real folder dialog and the launch alert.

#include "settings/SettingsFixture.h"

#include "service/ui/VeskProFeature.h"
#include "settings/KivraScreenShotsPreferencesViewController.h"
#include "settings/VeskPreferencesValidator.h"
#include "upload/VeskAutouploadMonitor.h"
#include "upload/VeskUploadController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Follows automatic screenshot upload from the stored folder, through the check, the launch alert
// and the folder dialog, to a running monitor, and then tries the pane's other controls. Folder
// and on/off switch live in VeskPreferences, which the validator, the pane and the tests all read
// and write. The check is more than a question: it erases a folder it refuses, so the alert tests
// run it before they launch the alert. Answers to alerts are queued before the alert opens, while
// the folder dialog is fetched and driven after it has opened.
class ScreenshotsPaneTest : public SettingsFixture
{
protected:
    // The upload controller is shared and outlives the test, so a monitor started here would go on
    // watching a folder that belongs to a finished test.
    void TearDown() override
    {
        VeskUploadController::sharedController().stopMonitors();
        SettingsFixture::TearDown();
    }
    // Builds the path below the test root together with any missing parents. An existing folder is
    // fine too, since mkpath succeeds for it.
    QString makeFolder(const QString& relative)
    {
        const QString path = TestEnvironment::root() + QLatin1Char('/') + relative;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Stores the folder and turns the switch on without checking either, so a test can plant a
    // folder the validator should refuse.
    static void useFolder(const QString& path)
    {
        VeskPreferences::setScreenshotsURL(QUrl::fromLocalFile(path));
        VeskPreferences::setAutouploadScreenshots(true);
    }
};

} // namespace

TEST_F(ScreenshotsPaneTest, TheFolderCheckRefusesGoneAndTrashedFolders)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    struct Case
    {
        const char* name;
        QString folder;
        bool removeIt;
        bool valid;
    };
    // All four folders are created while this list is built. The data folder must lie below the
    // test root: its path is cut after the root and the slash, because makeFolder puts both back.
    // With root /r, /r/data is cut to "data".
    const QList<Case> cases{
        {"a folder in place", makeFolder(QStringLiteral("Pictures/Shots")), false, true},
        {"a deleted folder", makeFolder(QStringLiteral("Pictures/Gone")), true, false},
        {"the desktop's Trash",
         makeFolder(dataHome.mid(TestEnvironment::root().size() + 1) + QStringLiteral("/Trash/files/Shots")),
         false, false},
        {"a drive's Trash", makeFolder(QStringLiteral("media/.Trash-0/files/Shots")), false, false},
    };
    VeskPreferencesValidator& validator = VeskPreferencesValidator::sharedInstance();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        useFolder(test.folder);
        // The folder is removed only after it was stored, as if the user had deleted it while the
        // preference still pointed there.
        if (test.removeIt) {
            ASSERT_TRUE(QDir(test.folder).removeRecursively());
        }
        EXPECT_EQ(validator.isValidAutoUploadConfiguration(), test.valid);
        EXPECT_EQ(VeskPreferences::screenshotsURL().isEmpty(), !test.valid)
            << "a refused folder is forgotten";

        // With automatic upload off the check passes whatever is stored.
        useFolder(test.folder);
        // This has to follow useFolder, which stores the refused folder again but also turns the
        // switch back on.
        VeskPreferences::setAutouploadScreenshots(false);
        EXPECT_TRUE(validator.isValidAutoUploadConfiguration());
    }
}

TEST_F(ScreenshotsPaneTest, TheLaunchAlertTurnsAutoUploadOff)
{
    // There is no "files" level in this path, so the folder is refused for lying below .Trash-0
    // and not for matching the usual inner layout.
    useFolder(makeFolder(QStringLiteral("media/.Trash-0/Shots")));
    ASSERT_FALSE(VeskPreferencesValidator::sharedInstance().isValidAutoUploadConfiguration());
    // Has to be queued first, because the alert takes its answer while the call on the next line
    // is under way.
    answerNextAlertWith(VeskPreferencesValidator::TurnOffButton);
    VeskPreferencesValidator::sharedInstance().launchInvalidAutoUploadDestinationAlert();
    EXPECT_EQ(alerts, QStringList{VeskPreferencesValidator::AlertMessage});
    EXPECT_FALSE(VeskPreferences::shouldAutouploadScreenshots());
    EXPECT_TRUE(VeskPreferences::screenshotsURL().isEmpty());
    // The same event is sent when the setting is turned off, and its source tells the two places
    // apart: "modal" for the alert, "preferences" for the pane.
    EXPECT_EQ(eventsNamed(QStringLiteral("Screenshots Auto Upload Enabled")).value(0).source,
              QStringLiteral("modal"));
}

TEST_F(ScreenshotsPaneTest, ChoosingAFolderFromTheLaunchAlertWatchesItAtOnce)
{
    const QString gone = makeFolder(QStringLiteral("Pictures/Gone"));
    useFolder(gone);
    QDir(gone).removeRecursively();
    ASSERT_FALSE(VeskPreferencesValidator::sharedInstance().isValidAutoUploadConfiguration());
    answerNextAlertWith(VeskPreferencesValidator::ChooseFolderButton);
    VeskPreferencesValidator::sharedInstance().launchInvalidAutoUploadDestinationAlert();
    // The launch call has already returned while the dialog is open, so the rest of the choice
    // runs through the event loop.
    QFileDialog* dialog = folderDialog();
    ASSERT_NE(dialog, nullptr);
    const QString chosen = makeFolder(QStringLiteral("Pictures/New"));
    chooseFolder(dialog, chosen);
    // The check above erased the deleted folder, so an address that is no longer empty can only be
    // the newly chosen one.
    ASSERT_TRUE(QTest::qWaitFor([] { return !VeskPreferences::screenshotsURL().isEmpty(); }, 3000));
    EXPECT_EQ(VeskPreferences::screenshotsURL().toLocalFile(), chosen);
    EXPECT_TRUE(VeskPreferences::shouldAutouploadScreenshots());
    ASSERT_NE(VeskUploadController::sharedController().autouploadMonitor(), nullptr)
        << "watched without a restart";
    EXPECT_TRUE(VeskUploadController::sharedController().autouploadMonitor()->isMonitoring());
}

TEST_F(ScreenshotsPaneTest, ACancelledFolderDialogDisablesAutoUploadAndSaysSo)
{
    useFolder(makeFolder(QStringLiteral("media/.Trash-0/Shots")));
    ASSERT_FALSE(VeskPreferencesValidator::sharedInstance().isValidAutoUploadConfiguration());
    // Answers are used in order: the first goes to the launch alert, and the OK to the notice that
    // follows the cancelled dialog.
    answerNextAlertWith(VeskPreferencesValidator::ChooseFolderButton);
    answerNextAlertWith(QStringLiteral("OK"));
    VeskPreferencesValidator::sharedInstance().launchInvalidAutoUploadDestinationAlert();
    QFileDialog* dialog = folderDialog();
    ASSERT_NE(dialog, nullptr);
    // Ends the dialog as its Cancel button would, without having to find that button.
    QMetaObject::invokeMethod(dialog, "reject");
    // The second alert comes after the dialog has closed, so the test waits for the count to reach
    // two before reading the last message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 2; }, 3000));
    EXPECT_EQ(alerts.last(), VeskPreferencesValidator::DisabledMessage);
    EXPECT_FALSE(VeskPreferences::shouldAutouploadScreenshots());
    EXPECT_TRUE(VeskPreferences::screenshotsURL().isEmpty());
}

TEST_F(ScreenshotsPaneTest, PaneTurnsAutoUploadOnThroughTheFolderDialog)
{
    KivraScreenShotsPreferencesViewController pane;
    pane.show();
    EXPECT_FALSE(pane.autouploadCheckbox()->isChecked());

    // Without a folder the dialog comes first; a file is not a folder.
    const QString folder = makeFolder(QStringLiteral("Pictures/Screenshots"));
    const QString file = folder + QStringLiteral("/not-a-folder.png");
    QFile(file).open(QIODevice::WriteOnly);
    pane.autouploadCheckbox()->click();
    QFileDialog* dialog = folderDialog();
    ASSERT_NE(dialog, nullptr);
    // A dialog limited to folders would turn the file down itself. With any file allowed, the
    // choice gets through to the pane, whose own check is then tested.
    dialog->setFileMode(QFileDialog::AnyFile);
    chooseFolder(dialog, file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 3000));
    // A closed dialog does not prove that the pane has finished with the answer, so a little more
    // time is given for a wrong change to show.
    QTest::qWait(100);
    EXPECT_FALSE(pane.autouploadCheckbox()->isChecked());
    EXPECT_FALSE(VeskPreferences::shouldAutouploadScreenshots());

    // After the refused file no folder is stored, so the second click has to bring up the dialog
    // again.
    pane.autouploadCheckbox()->click();
    dialog = folderDialog();
    ASSERT_NE(dialog, nullptr);
    chooseFolder(dialog, folder);
    ASSERT_TRUE(QTest::qWaitFor([] { return VeskPreferences::shouldAutouploadScreenshots(); }, 3000));
    EXPECT_TRUE(pane.autouploadCheckbox()->isChecked());
    // The label shows just the last part of the path, while the preference keeps all of it.
    EXPECT_EQ(pane.screenshotsPath()->text(), QStringLiteral("Screenshots"));
    EXPECT_EQ(VeskPreferences::screenshotsURL().toLocalFile(), folder);
    EXPECT_EQ(eventsNamed(QStringLiteral("Screenshots Auto Upload Enabled")).value(0).source,
              QStringLiteral("preferences"));

    // Turning the setting off needs no dialog, so the preference is read straight after the click.
    pane.autouploadCheckbox()->click();
    EXPECT_FALSE(VeskPreferences::shouldAutouploadScreenshots());
}

TEST_F(ScreenshotsPaneTest, PaidChoicesAndCaptureControls)
{
    setPlan(false);
    // Stored before the pane is built on a free plan, as if left over from a paid one; showing the
    // pane must take it back.
    VeskPreferences::setUploadFullResolutionImages(true);
    KivraScreenShotsPreferencesViewController pane;
    pane.show();
    EXPECT_FALSE(VeskPreferences::uploadFullResolutionImages()) << "a free account keeps no paid setting";
    EXPECT_TRUE(pane.fullResolutionImages()->showsBadge());

    struct Case
    {
        VeskProFeature* box;
        int feature;
    };
    // Each click must leave the box unchecked and make an offer with that box's own number. The
    // newest event is read, because the second pass adds to the first.
    for (const Case& test : QList<Case>{{pane.fullResolutionImages(), 7}, {pane.autoNameCheckBox(), 0}}) {
        test.box->click();
        EXPECT_FALSE(test.box->isChecked());
        EXPECT_EQ(VeskUpgradeWindow::sharedController().feature(), test.feature);
        EXPECT_EQ(
            eventsNamed(QStringLiteral("upgrade_clicked")).last().properties.value("feature").toString(),
            test.box->text().trimmed());
    }
    EXPECT_FALSE(VeskPreferences::uploadFullResolutionImages());
    EXPECT_FALSE(VeskPreferences::shouldNameDropsUsingWindowTitles());

    setPlan(true);
    // The open pane learns of the paid plan here; after that the same click is stored instead of
    // refused.
    pane.viewWillAppear();
    pane.fullResolutionImages()->click();
    EXPECT_TRUE(VeskPreferences::uploadFullResolutionImages());

    // Naming needs the overlay.
    pane.overlayCheckbox()->click();
    EXPECT_FALSE(VeskPreferences::showScreenshotOverlay());
    EXPECT_FALSE(pane.autoNameCheckBox()->isEnabled());
    pane.overlayCheckbox()->click();
    EXPECT_TRUE(pane.autoNameCheckBox()->isEnabled());
    EXPECT_FALSE(pane.autoNameCheckBox()->isChecked());

    // Only the thumbnail has a preview time.
    QComboBox* panel = pane.capturePanel();
    // Looked up by the action code stored with the item, which is also what the preference keeps,
    // so the test does not depend on the order of the menu.
    const int editor = panel->findData(1, Qt::UserRole + 1);
    panel->setCurrentIndex(editor);
    emit panel->activated(editor);
    EXPECT_EQ(VeskPreferences::screenshotAction(), 1);
    EXPECT_FALSE(pane.previewTimesButton()->isEnabled());
    EXPECT_FALSE(pane.previewTimesLabel()->isEnabled());
    EXPECT_EQ(eventsNamed(QStringLiteral("post_capture_preference_changed"))
                  .value(0)
                  .properties.value("optionSelected")
                  .toString(),
              panel->itemText(editor));
    pane.previewTimesButton()->setCurrentIndex(0);
    // Only the signal is sent and the selection stays on the editor, so the pane has to go by the
    // index in the signal. The preview time below works alike: the menu is at 0, the signal says
    // 3, and 3 is stored.
    emit panel->activated(panel->findData(2, Qt::UserRole + 1));
    EXPECT_TRUE(pane.previewTimesButton()->isEnabled());
    emit pane.previewTimesButton()->activated(3);
    EXPECT_EQ(VeskPreferences::getPreviewTime(), 3);
}
