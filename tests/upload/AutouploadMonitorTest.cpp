/*
 * Turns automatic upload on for a real folder, makes, renames and deletes files there, and
 * compares the files that reach the upload pipeline with an exact list. SetUp() stores the folder
 * and enables uploading, which brings up the monitor held by the shared VeskUploadController;
 * uploads then show up in `records`, which uploadedNames() turns into sorted names. Detection and
 * upload run asynchronously, so the tests wait for a record count or a log line before they
 * compare. Where a file must be ignored, a later valid screenshot often serves as the marker that
 * it has had its turn.
 */
#include "upload/AutoUploadFixture.h"
#include "upload/ScreenshotFileStatus.h"
#include "upload/VeskAutouploadMonitor.h"

#include <QSet>

class AutouploadMonitorTest : public AutoUploadFixture
{
protected:
    void SetUp() override
    {
        AutoUploadFixture::SetUp();
        VeskPreferences::setScreenshotsURL(QUrl::fromLocalFile(folder));
        VeskUploadController::sharedController().enableAutouploadingScreenshots("preferences");
        ASSERT_NE(monitor(), nullptr);
        ASSERT_TRUE(monitor()->isMonitoring());
        // Only an upload whose source is "screenshot" passes without a
        // confirmed account.
        VeskAccountController::sharedController().account()->setConfirmed(false);
    }
    // Calls through account(), so a test that signs out must put the account back before it ends.
    void TearDown() override
    {
        VeskAccountController::sharedController().account()->setConfirmed(true);
        AutoUploadFixture::TearDown();
    }
    // Looked up afresh on each call, since stopMonitors() leaves the controller without a monitor;
    // don't keep the pointer across a stop or restart.
    static VeskAutouploadMonitor* monitor()
    {
        return VeskUploadController::sharedController().autouploadMonitor();
    }

    // Names of the files handed to the pipeline, once every upload ended.
    QStringList uploadedNames()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // With no records this is true at once, so callers first wait for the count they
                // expect. States past StateCompleted end the wait too and then fail the check
                // below.
                for (const auto& record : records)
                    if (record->state() < VeskUpload::StateCompleted)
                        return false;
                return true;
            },
            20000));
        QStringList names;
        for (const auto& record : records) {
            EXPECT_EQ(record->state(), VeskUpload::StateCompleted);
            names << QFileInfo(record->fileURL().toLocalFile()).fileName();
        }
        // Sorting makes the result independent of upload order. It is case-sensitive: "Screenshot
        // later.png" comes before "capture-2.png".
        names.sort();
        return names;
    }
};

TEST_F(AutouploadMonitorTest, EachNewScreenshotDirectlyInTheFolderUploadsOnce)
{
    // There before a new monitor starts.
    const QString old = screenshot("Screenshot old.png");
    // The file system's clock must move past the file's creation date, or the file and the
    // monitor's start could share one timestamp and "there before" would be ambiguous.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return ScreenshotFileStatus::read(old).creationDate() < ScreenshotFileStatus::fileSystemNow();
        },
        10000));
    // The monitor from SetUp() started before the old file was made; a restart puts the start
    // after it.
    VeskUploadController::sharedController().startAutouploadMonitor();
    ASSERT_TRUE(monitor()->isMonitoring());

    write(old, pngBytes(Qt::green));                                   // written again
    ASSERT_TRUE(QFile::rename(old, folder + "/Screenshot old 2.png")); // renamed
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    screenshot("sub/Screenshot in a subfolder.png");
    write("photo.png", pngBytes(), false);                 // an image, no screenshot
    write("Screenshot notes.png", "plain text, no image"); // the name, not the content
    const QString target = write(QDir::homePath() + "/Screenshot target.png", pngBytes());
    ASSERT_TRUE(QFile::link(target, folder + "/Screenshot link.png")); // never followed
    const QString first = screenshot("Screenshot from 2026-12-16 11-00-00.png");
    const QString second = write("capture-2.png", pngBytes(Qt::blue), true); // marked by the capture tool
    // The wait accepts more than two records, so a wrongly uploaded file reaches the exact
    // comparison below and is named there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return records.size() >= 2; }, 10000));
    const QStringList expected{"Screenshot from 2026-12-16 11-00-00.png", "capture-2.png"};
    EXPECT_EQ(uploadedNames(), expected);

    // Written again and renamed after its upload: still the same file.
    write(first, pngBytes(Qt::yellow));
    ASSERT_TRUE(QFile::rename(second, folder + "/capture-2 renamed.png"));
    // A screenshot after them: once it is handed over, so are they.
    screenshot("Screenshot later.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return records.size() >= 3; }, 10000));
    // The renamed file is still listed as "capture-2.png", because its record keeps the URL it was
    // uploaded from.
    EXPECT_EQ(uploadedNames(), (QStringList{"Screenshot from 2026-12-16 11-00-00.png", "Screenshot later.png",
                                            "capture-2.png"}));

    const auto started = eventsNamed("screenshot_started");
    ASSERT_EQ(started.size(), 3);
    for (const auto& event : started) {
        EXPECT_EQ(event.properties, (QVariantMap{{"type", "system"}}));
        EXPECT_EQ(event.source, "auto");
    }
}

TEST_F(AutouploadMonitorTest, AFileFinishedLongAfterItWasMadeIsNotUploadedAMovedInOneIs)
{
    // Made now, written and closed 3.3 s later.
    QFile slow(folder + "/Screenshot slow.png");
    ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
    // Made after the start elsewhere on the same disk, then moved in.
    const QString moved = write(QDir::homePath() + "/Screenshot moved.png", pngBytes());
    ASSERT_TRUE(QFile::rename(moved, folder + "/Screenshot moved.png"));
    const QDateTime made = ScreenshotFileStatus::read(slow.fileName()).creationDate();
    // Age is measured between two file system times, not against the process clock. Writing leaves
    // the creation date alone, so the file is already over 3.3 s old when it is closed.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return made.msecsTo(ScreenshotFileStatus::fileSystemNow()) > 3300; }, 20000));
    slow.write(pngBytes());
    slow.close();
    // A screenshot after it: once it is handed over, the slow one was judged.
    screenshot("Screenshot later.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return records.size() >= 2; }, 10000));
    EXPECT_EQ(uploadedNames(), (QStringList{"Screenshot later.png", "Screenshot moved.png"}));
}

TEST_F(AutouploadMonitorTest, VanishingFilesAndARemovedFolderUploadNothing)
{
    // No events are processed between making and deleting the file.
    QFile::remove(screenshot("Screenshot gone.png"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.anyContains("Screenshot gone.png was gone before it could be read"); }, 10000));

    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.anyContains("no longer watching it"); }, 10000));
    EXPECT_FALSE(monitor()->isMonitoring());
    ASSERT_TRUE(QDir().mkpath(folder));
    screenshot("Screenshot after.png");
    // An upload that doesn't happen gives no signal to wait for, so events run for half a second
    // before the check.
    QTest::qWait(500);
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(AutouploadMonitorTest, AtLaunchTheMonitorRunsOnlyWithAnAccountTheSettingAndAFolder)
{
    auto& uploads = VeskUploadController::sharedController();
    const auto account = VeskAccountController::sharedController().account();
    // Each row after the first takes away exactly one of the three conditions.
    const struct
    {
        const char* name;
        bool signedIn;
        bool setting;
        bool folderStored;
        bool runs;
    } cases[] = {
        {"all there", true, true, true, true},
        {"signed out", false, true, true, false},
        {"setting off", true, false, true, false},
        {"no folder", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stopping first keeps a monitor from the previous row from passing for this row's result.
        uploads.stopMonitors();
        EXPECT_EQ(monitor(), nullptr);
        VeskAccountController::sharedController().setAccount(c.signedIn ? account : nullptr);
        VeskPreferences::setAutouploadScreenshots(c.setting);
        VeskPreferences::setScreenshotsURL(c.folderStored ? QUrl::fromLocalFile(folder) : QUrl());
        uploads.startMonitors();
        EXPECT_EQ(monitor() && monitor()->isMonitoring(), c.runs);
    }
    // The last row left no folder stored, so all three conditions are set again before the real
    // upload.
    VeskAccountController::sharedController().setAccount(account);
    VeskPreferences::setAutouploadScreenshots(true);
    VeskPreferences::setScreenshotsURL(QUrl::fromLocalFile(folder));
    uploads.startMonitors();
    screenshot("Screenshot after launch.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return records.size() == 1; }, 10000));
    EXPECT_EQ(uploadedNames(), QStringList{"Screenshot after launch.png"});
}
