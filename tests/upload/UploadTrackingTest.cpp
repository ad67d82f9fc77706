/*
 * Follows what the upload controller keeps track of between the start and the end of an upload:
 * overall progress, the moment its callbacks run, cancelling, replacing a drop's file, and the
 * switch for automatic screenshot upload. The first test moves records by hand; the later upload
 * tests send real bytes to the local service, one of them through a proxy that holds the transfer
 * open. Callbacks arrive while the event loop runs, so the tests wait for a flag or counter before
 * they read the result. Hooks set on shared objects are taken back by scope guards.
 */
#include "upload/StorageThroughProxy.h"
#include "upload/UploadPipelineFixture.h"
#include "upload/VeskAutouploadMonitor.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>

class UploadTrackingTest : public UploadPipelineFixture
{
protected:
    static VeskUploadController& controller() { return VeskUploadController::sharedController(); }
};

TEST_F(UploadTrackingTest, OverallProgressAddsUpTheRunningRecords)
{
    ASSERT_EQ(controller().uploadProgress(), 0.0);
    const auto first = VeskUpload::uploadForFileWithName("a.txt", "a");
    const auto second = VeskUpload::uploadForFileWithName("b.txt", "b");
    controller().addUpload(first);
    // With an upload running but no bytes counted, progress is a tiny value instead of 0, which is
    // what an idle controller reports.
    EXPECT_EQ(controller().uploadProgress(), 0.00001);
    EXPECT_TRUE(controller().isUploading());
    first->updateProgressWithBytesWritten(5, 10);
    controller().addUpload(second);
    // Bytes are added up, not percentages averaged. The first record has 5 of 10 and the second
    // has counted nothing, so the result is 5 / 10; an average of the two would be 0.25.
    EXPECT_EQ(controller().uploadProgress(), 0.5);
    // Adding a record notes the clipboard's change count at that moment.
    EXPECT_EQ(first->pasteboardChangeCount(), Pasteboard::general()->changeCount());

    // Setting an end state is enough to take a record off the list, and that has happened by the
    // time setState returns.
    first->setState(VeskUpload::StateFailed);
    EXPECT_EQ(controller().uploads(), QList<VeskUploadRef>{second});
    second->setState(VeskUpload::StateCancelled);
    EXPECT_TRUE(controller().uploads().isEmpty());
    EXPECT_EQ(controller().uploadProgress(), 0.0);
    EXPECT_FALSE(controller().isUploading());
}

TEST_F(UploadTrackingTest, CompletionsRunWhenTheDropIsCreatedOrWhenTheFileIsStored)
{
    for (const int timing : {0, 1}) {
        // The callback reads records.first(), which must be the record of this round and not of
        // the one before.
        records.clear();
        QList<QString> calls;
        controller().createDropWithUpload(
            VeskUpload::uploadForFileWithName("timing.txt", "t"), timing,
            [&](VSKDropRef drop, std::optional<VSKError> error) {
                // Each call is written as drop, error and the record's state at that moment.
                // "drop:ok:2" means the drop existed while the record was not yet completed;
                // "drop:ok:3" means it was completed.
                calls << QStringLiteral("%1:%2:%3")
                             .arg(drop ? "drop" : "none", error ? "error" : "ok",
                                  records.isEmpty() ? "?" : QString::number(records.first()->state()));
            });
        const VeskUploadRef upload = waitForEnd();
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
        // The record can reach its end before the callback has been delivered, so the call is
        // awaited separately.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 10000)) << timing;
        QTest::qWait(100); // a second call would come now
        EXPECT_EQ(calls, QStringList{timing == 0 ? "drop:ok:2" : "drop:ok:3"}) << timing;
        EXPECT_FALSE(upload->uuid().isEmpty());
    }
}

TEST_F(UploadTrackingTest, WithoutAValidAccountNothingIsSent)
{
    VeskAccountController::sharedController().setAccount(nullptr);
    std::optional<VSKError> failure;
    controller().createDropWithUpload(VeskUpload::uploadForFileWithName("x.txt", "x"),
                                      [&](VSKDropRef, std::optional<VSKError> error) { failure = error; });
    // The failure is delivered by callback, so the test waits for it instead of reading it right
    // after the call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }, 3000));
    EXPECT_EQ(failure->domain(), "Kivra.APIError.notAuthenticated");
    EXPECT_EQ(failure->code(), 8);
    std::optional<bool> updated;
    std::optional<VSKError> updateError;
    controller().updateDropWithUpload(VeskUpload::uploadForFileWithName("x.txt", "x"), true,
                                      [&](bool ok, const std::optional<VSKError>& error) {
                                          updated = ok;
                                          updateError = error;
                                      });
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.has_value(); }, 3000));
    EXPECT_FALSE(*updated);
    // The update's failure says why, as the creation's does.
    ASSERT_TRUE(updateError.has_value());
    EXPECT_EQ(updateError->code(), 8);
    // The check for an account comes before a record is initiated: neither the creation nor the
    // update left one.
    EXPECT_TRUE(records.isEmpty());
    EXPECT_TRUE(recorded("/api/v4/items", "POST").isEmpty());
}

TEST_F(UploadTrackingTest, CancellingOneUploadStopsItWithoutFailureOrStaging)
{
    // The store takes the parts and never answers, so the upload is still
    // running when it is cancelled, however slow or fast the machine.
    auto proxy = startProxy();
    proxy->setRule([](int, const QByteArray&, const QByteArray&) { return StorageFaultProxy::Fault::Stall; });
    const auto storage =
        StorageThroughProxy::install([&](const QVariantMap& answer) { return throughProxy(answer, *proxy); });
    // Guards run on a failed ASSERT as well, in reverse order of declaration. The hook is
    // therefore removed while the proxy it refers to still exists.
    const auto uninstall = qScopeGuard([&] { storage->uninstall(); });

    const QString path = makeFile("long.bin", 12 * MiB);
    // Any cancelled drop's file is checked for media, not only a video's; this
    // one holds none, so it is not kept for a retry.
    QStringList checked;
    // The controller's check is replaced by one that notes the file and answers at once. It
    // captures a local list, so the guard after it has to reset it before that list goes.
    VeskUploadController::setMediaCheck([&checked](const QString& file, std::function<void(bool)> done) {
        checked << file;
        done(false);
    });
    const auto noCheck = qScopeGuard([] { VeskUploadController::setMediaCheck({}); });
    int calls = 0;
    std::optional<VSKError> lastError;
    VSKDropRef lastDrop;
    const auto upload = VeskUpload::uploadForFile(QUrl::fromLocalFile(path));
    controller().createDropWithUpload(upload, VeskUploadController::CallbackWhenStored,
                                      [&](VSKDropRef drop, std::optional<VSKError> error) {
                                          ++calls;
                                          lastDrop = drop;
                                          lastError = error;
                                      });
    // Cancelled once the bytes are going up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return upload->state() == VeskUpload::StateUploading && !proxy->requests().isEmpty(); },
        30000));
    // With the callback set to wait for storage, the created drop alone must not trigger it.
    EXPECT_EQ(calls, 0);
    upload->drop()->setOriginalFileURL(QUrl::fromLocalFile(path)); // as a recording's drop has
    controller().cancelUploadForDrop(upload->drop());
    // Cancelling still ends in a callback, so a caller is not left waiting. It carries neither a
    // drop nor an error, as checked below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 10000));
    EXPECT_EQ(upload->state(), VeskUpload::StateCancelled);
    EXPECT_TRUE(QTest::qWaitFor([&] { return proxy->open() == 0; }, 30000)); // the transfers were closed
    // Gives a second callback or a late copy into the failed uploads folder time to show up before
    // both are ruled out.
    QTest::qWait(200);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(lastDrop);
    EXPECT_FALSE(lastError.has_value());
    EXPECT_FALSE(controller().isUploading());
    // The check ran exactly once, on the drop's original file.
    EXPECT_EQ(checked, QStringList{path});
    // A kept upload would have an entry named after its uuid in this folder. The media check
    // answered no, so there is none.
    EXPECT_FALSE(
        QFileInfo::exists(VeskFailedUploadController::failedUploadsFolderPath() + "/" + upload->uuid()));
}

TEST_F(UploadTrackingTest, ReplacingADropsFileSendsTheNewBytesIntoTheSameDrop)
{
    controller().uploadText("first version", std::nullopt);
    const VeskUploadRef created = waitForEnd();
    ASSERT_TRUE(created);
    ASSERT_EQ(created->state(), VeskUpload::StateCompleted);
    const QString slug = created->drop()->slug();

    const QString path = makeFile("second.txt", 5000);
    // The record is built from the existing drop, which ties the new file to it; file and name are
    // then set to the replacement.
    const auto update = VeskUpload::uploadForDrop(created->drop());
    update->setFileURL(QUrl::fromLocalFile(path));
    update->setFilename("second.txt");
    std::optional<bool> replaced;
    controller().updateDropWithUpload(update, true,
                                      [&](bool ok, const std::optional<VSKError>&) { replaced = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.has_value(); }, 20000));
    EXPECT_TRUE(*replaced);
    EXPECT_EQ(update->state(), VeskUpload::StateCompleted);
    EXPECT_EQ(update->drop()->slug(), slug);
    // The object key is looked up afresh through the slug, so this reads what the drop points to
    // after the update.
    EXPECT_EQ(storedBytesOf(slug), bytesOf(path));
    // The drop's updating flag has to be down again once the replacement is reported.
    EXPECT_FALSE(update->drop()->updating());
}

TEST_F(UploadTrackingTest, AutomaticUploadIsSwitchedOnlyWithAFolder)
{
    // No folder stored: the folder dialog asks, starting in the folder Kivra
    // watches for new screenshots; cancelling it changes nothing.
    const QString watched = QDir::homePath() + "/Pictures/Screenshots";
    // The folder must exist before the prompt opens, and for the path comparison too:
    // canonicalPath is empty for a missing folder.
    ASSERT_TRUE(QDir().mkpath(watched));
    controller().enableAutouploadingScreenshots("preferences");
    QFileDialog* prompt = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The search is repeated inside the wait because the prompt may open after the call
            // returns. It goes by object name and visibility, so a hidden prompt does not count.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == "screenshotFolderPrompt" && widget->isVisible())
                    prompt = qobject_cast<QFileDialog*>(widget);
            return prompt != nullptr;
        },
        3000));
    // Canonical paths resolve symbolic links, so a home folder reached through one still compares
    // equal.
    EXPECT_EQ(QDir(prompt->directory()).canonicalPath(), QDir(watched).canonicalPath());
    // Rejecting the dialog is the user's cancel: the preference stays off and no monitor is made.
    prompt->reject();
    EXPECT_FALSE(VeskPreferences::shouldAutouploadScreenshots());
    EXPECT_EQ(controller().autouploadMonitor(), nullptr);

    // With a folder: on, announced, started; then off again.
    VeskPreferences::setScreenshotsURL(QUrl::fromLocalFile(m_files->path()));
    controller().enableAutouploadingScreenshots("preferences");
    EXPECT_TRUE(VeskPreferences::shouldAutouploadScreenshots());
    ASSERT_NE(controller().autouploadMonitor(), nullptr);
    EXPECT_TRUE(controller().autouploadMonitor()->isMonitoring());
    EXPECT_EQ(controller().autouploadMonitor()->url().toLocalFile(), m_files->path());
    controller().disableAutouploadingScreenshots("preferences");
    EXPECT_FALSE(VeskPreferences::shouldAutouploadScreenshots());
    // A monitor exists only while the switch is on; turning it off removes it instead of leaving
    // it stopped.
    EXPECT_EQ(controller().autouploadMonitor(), nullptr);
    QStringList enabled;
    for (const auto& event : analytics->events())
        if (event.name == "Screenshots Auto Upload Enabled")
            enabled << event.properties.value("enabled").toString();
    // Two events for three calls: the cancelled prompt reported nothing, since nothing was
    // switched.
    EXPECT_EQ(enabled, (QStringList{"true", "false"}));
}
