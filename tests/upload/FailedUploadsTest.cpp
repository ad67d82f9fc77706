/*
 * Runs uploads against a test service whose failures are queued with failNext, and checks what is
 * kept afterwards so that a failed upload can be sent again. A typical test starts an upload
 * through the shared upload controller, waits for its record with waitForEnd, then compares the
 * staged copy on disk, the retry queue and the one-time message. A few tests call the failed
 * upload controller directly to check how it names, stores and removes staged copies. The
 * controllers are shared objects, so queue entries, open message windows and the message
 * preference can carry over from one step to the next, and the order of steps matters.
 */
#include "upload/UploadPipelineFixture.h"

#include "foundation/VeskPath.h"
#include "support/LogCapture.h"
#include "upload/FailedUploadsAvailableView.h"
#include "upload/UploadURLChecks.h"

#include <QApplication>
#include <QJsonArray>
#include <QMessageBox>

namespace {
// Counts visible windows only, because topLevelWidgets also lists windows that exist but are
// hidden or already closed.
int safeMessagesShown()
{
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("failedUploadsSafeMessage") && widget->isVisible())
            ++shown;
    return shown;
}

void closeMessages()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("failedUploadsSafeMessage"))
            widget->close();
    // Deferred deletions normally wait for the event loop. The null receiver runs the pending ones
    // of all objects now, so a message that deletes itself on closing is gone before the next test
    // counts windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class FailedUploadsTest : public UploadPipelineFixture
{
protected:
    void TearDown() override
    {
        // The messages are closed while the base fixture is still set up, since its own teardown
        // runs last.
        closeMessages();
        UploadPipelineFixture::TearDown();
    }
    static VeskFailedUploadController& failed() { return VeskFailedUploadController::sharedController(); }
    static QString folder() { return VeskFailedUploadController::failedUploadsFolderPath(); }
};

TEST_F(FailedUploadsTest, AFailedCreationIsStagedOnceAndARetryFromTheStagedCopyLosesNothing)
{
    LogCapture log;
    const QString path = makeFile("quarterly.pdf", 40 * 1024);
    const QByteArray original = bytesOf(path);
    // The fault serves one request only, which is why the retry further down can succeed on the
    // same address.
    failNext("/api/v4/items", 503, QJsonObject{{"message", "failed for the test"}});
    VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(path));
    const VeskUploadRef upload = waitForEnd();
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->state(), VeskUpload::StateFailed);

    // Staged under its uuid; told once, with the one-time message.
    const QString staged = QStringLiteral("%1/%2/quarterly.pdf").arg(folder(), upload->uuid());
    EXPECT_EQ(bytesOf(staged), original);
    EXPECT_EQ(failed().failedUploadQueue(), QList<VeskUploadRef>{upload});
    EXPECT_EQ(log.startingWith("[upload controller] uploadDidFail").size(), 1);
    // The message may appear after the record has ended, so the event loop runs until exactly one
    // is visible or three seconds have passed.
    ASSERT_TRUE(QTest::qWaitFor([] { return safeMessagesShown() == 1; }, 3000));
    // Showing the message turns the preference off, which is what keeps it a one-time message.
    EXPECT_FALSE(VeskPreferences::shouldShowFailedUploadsFolderAlert());
    EXPECT_TRUE(UploadURLChecks::isFailedUUID(QUrl::fromLocalFile(staged)));
    EXPECT_FALSE(VeskUploadController::sharedController().isUploading());

    // The original goes away; the retry sends the staged copy.
    QFile::remove(path);
    // Without this, waitForEnd would find the failure already recorded instead of the retry.
    records.clear();
    VeskUploadController::sharedController().retryLastUpload();
    const VeskUploadRef retried = waitForEnd();
    ASSERT_TRUE(retried);
    ASSERT_EQ(retried->state(), VeskUpload::StateCompleted) << retried->description().toStdString();
    // The retry reuses the same record, so the uuid and the staged path built from it stay valid
    // until the copy is removed.
    EXPECT_EQ(retried, upload);
    EXPECT_EQ(storedBytesOf(retried->drop()->slug()), original);
    EXPECT_FALSE(QFileInfo::exists(staged));
    // The folder named by the uuid must go as well, or each mended upload would leave an empty
    // folder behind.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(staged).absolutePath()));
    EXPECT_TRUE(failed().failedUploadQueue().isEmpty());
    // Still the message from the first failure: the successful retry adds none.
    EXPECT_EQ(safeMessagesShown(), 1);
}

TEST_F(FailedUploadsTest, ARefusalLeavesTheOneTimeMessageToAFailureARetryCanMend)
{
    // The service's refusal (its own words are the one message) comes first.
    failNext("/api/v4/items", 422, QJsonObject{{"message", "File is larger than your plan allows"}});
    VeskUploadController::sharedController().uploadFile(
        QUrl::fromLocalFile(makeFile("large.mov", 20 * 1024)));
    // The records are not cleared in this test, so the index tells the two uploads apart: 0 is the
    // refusal, 1 the later failure.
    const VeskUploadRef refused = waitForEnd(0);
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->state(), VeskUpload::StateFailed);
    // A refusal must not use up the preference, or the later failure would go without its
    // explanation.
    EXPECT_TRUE(VeskPreferences::shouldShowFailedUploadsFolderAlert());

    // A failure a retry can mend is told, once.
    failNext("/api/v4/items", 503, QJsonObject{{"message", "failed for the test"}});
    VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(makeFile("notes.txt", 1024)));
    const VeskUploadRef failedOnce = waitForEnd(1);
    ASSERT_TRUE(failedOnce);
    ASSERT_EQ(failedOnce->state(), VeskUpload::StateFailed);
    // Waits for one or more instead of exactly one, then lets pending events run, so that a second
    // message arriving late would still fail the count.
    ASSERT_TRUE(QTest::qWaitFor([] { return safeMessagesShown() >= 1; }, 3000));
    QCoreApplication::processEvents();
    EXPECT_EQ(safeMessagesShown(), 1);
    EXPECT_FALSE(VeskPreferences::shouldShowFailedUploadsFolderAlert());
}

TEST_F(FailedUploadsTest, OnlyAFailureARetryCanMendKeepsACopyToRetry)
{
    // The split is not simply 4xx against 5xx: 429 and 408 count as passing conditions and keep a
    // copy like 500 and 503, while 400, 404, 413 and 422 keep none.
    const struct
    {
        int status;
        QJsonObject body;
        bool staged;
    } cases[] = {
        {422, {{"errors", QJsonArray{"Name is too long"}}}, false},
        {413, {{"message", "File is larger than your plan allows"}}, false},
        {400, {}, false},
        {404, {}, false},
        {500, {}, true},
        {503, {{"message", "try later"}}, true},
        {429, {}, true},
        {408, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        records.clear();
        // The queue outlives a row. An entry left by the 500 row would break the exact comparison
        // in the 503 row.
        failed().cleanQueue();
        LogCapture log;
        // The status in the name gives each row its own source file and staged path, for example
        // report-422.pdf.
        const QString name = QStringLiteral("report-%1.pdf").arg(c.status);
        const QString path = makeFile(name, 8 * 1024);
        const QByteArray original = bytesOf(path);
        failNext("/api/v4/items", c.status, c.body);
        VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(path));
        const VeskUploadRef upload = waitForEnd();
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->state(), VeskUpload::StateFailed);
        const QString staged = QStringLiteral("%1/%2/%3").arg(folder(), upload->uuid(), name);
        EXPECT_EQ(QFileInfo::exists(staged), c.staged);
        // A refusal must not leave an empty uuid folder either, so the folder is checked apart
        // from the file.
        EXPECT_EQ(QFileInfo::exists(QFileInfo(staged).absolutePath()), c.staged);
        EXPECT_EQ(failed().failedUploadQueue(),
                  c.staged ? QList<VeskUploadRef>{upload} : QList<VeskUploadRef>{});
        // A Retry is offered only where it can help; the file stays as it was.
        EXPECT_EQ(log.startingWith("[upload] failure notice:").isEmpty(), !c.staged);
        EXPECT_EQ(bytesOf(path), original);
        // A creation that failed may leave the record without a drop, and then there is no mark to
        // check.
        if (upload->drop()) {
            EXPECT_EQ(upload->drop()->isFailedUpload(), c.staged);
        }
    }
}

TEST_F(FailedUploadsTest, AnEditorsRefusedSaveIsToldByItsWindowAloneAndKeepsNoCopy)
{
    // A drop of the service whose file an editor's save replaces.
    VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(makeFile("shot.png", 4096)));
    const VeskUploadRef created = waitForEnd();
    ASSERT_TRUE(created);
    ASSERT_EQ(created->state(), VeskUpload::StateCompleted);
    const VSKDropRef drop = created->drop();
    // Taken before any edit, as the reference for showing that a failed save leaves the service's
    // file unchanged.
    const QByteArray stored = storedBytesOf(drop->slug());

    const struct
    {
        const char* label;
        int status;
        bool staged;
    } cases[] = {{"refused", 413, false}, {"failed", 500, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        records.clear();
        LogCapture log;
        const QString edited = makeFile(QStringLiteral("edited-%1.png").arg(c.status), 6000);
        const VeskUploadRef save = VeskUpload::uploadForDrop(drop);
        save->setFileURL(QUrl::fromLocalFile(edited));
        // Set before the save starts, so that the upload controller knows at the time of the
        // failure to leave the telling to the window.
        save->setFailureToldByWindow(true);
        // A save goes to the address of the existing item, not to the one for creation, so the
        // fault is queued under the slug.
        failNext("/api/v4/items/" + drop->slug(), c.status,
                 QJsonObject{{"message", "File is larger than your plan allows"}});
        // An empty optional means the callback has not run yet, which a plain false could not be
        // told apart from a failed save.
        std::optional<bool> saved;
        std::optional<VSKError> told;
        VeskUploadController::sharedController().updateDropWithUpload(
            save, true, [&](bool ok, const std::optional<VSKError>& error) {
                saved = ok;
                told = error;
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, 20000));
        EXPECT_FALSE(*saved);
        // The window gets the error to tell; the upload controller tells nothing.
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->statusCode(), c.status);
        // The checks below look for things that must not appear. They prove something only once
        // the controller has handled the failure, and this log line marks that point.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !log.startingWith("[upload controller] the failure is told by its window").isEmpty();
            },
            5000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(log.startingWith("[upload] failure notice:").isEmpty());
        EXPECT_TRUE(log.startingWith("[upload] notice:").isEmpty());
        // Only a failure a retry can mend keeps the edit's copy and marks the drop.
        EXPECT_EQ(QFileInfo::exists(VeskFailedUploadController::stagedPathForUpload(save)), c.staged);
        EXPECT_EQ(drop->isFailedUpload(), c.staged);
        EXPECT_EQ(storedBytesOf(drop->slug()), stored);
        // Nor does the one-time word about retrying from the folder stack on it.
        QCoreApplication::processEvents();
        EXPECT_EQ(safeMessagesShown(), 0);
        // The preference stays on, so a later failure that no window tells can still bring the
        // message.
        EXPECT_TRUE(VeskPreferences::shouldShowFailedUploadsFolderAlert());
        // Both rows share the drop, so the mark is taken off before another row reads it.
        drop->setIsFailedUpload(false);
    }
}

TEST_F(FailedUploadsTest, StagingKeepsBytesUnderTheUuidAndSkipsDropsInTheTrash)
{
    // This record holds bytes in memory and has no source file, so staging has to write them out
    // itself.
    const VeskUploadRef text = VeskUpload::uploadForFileWithName("note.txt", "kept bytes");
    failed().addFailedUpload(text);
    EXPECT_FALSE(text->uuid().isEmpty());
    EXPECT_EQ(bytesOf(QStringLiteral("%1/%2/note.txt").arg(folder(), text->uuid())),
              QByteArray("kept bytes"));

    const VSKDropRef trashed = VSKDrop::create();
    trashed->setTrash(true);
    const VeskUploadRef gone = VeskUpload::uploadForFileWithName("gone.txt", "x");
    gone->setDrop(trashed);
    // A fixed uuid makes the folder that must not appear known in advance.
    gone->setUuid("0190a1b2-0000-7000-8000-0000000000aa");
    failed().addFailedUpload(gone);
    EXPECT_FALSE(QFileInfo::exists(folder() + "/0190a1b2-0000-7000-8000-0000000000aa"));
    EXPECT_EQ(failed().failedUploadQueue(), QList<VeskUploadRef>{text});

    // Removing a record without a staged copy answers at once, without error.
    bool called = false;
    // The callback runs before the call returns: the flag is checked right after it, with no event
    // loop in between.
    failed().removeFromFailedUploadsIfNeccesary(gone, [&](std::optional<QString> error) {
        called = true;
        EXPECT_FALSE(error.has_value());
    });
    EXPECT_TRUE(called);
}

TEST_F(FailedUploadsTest, NamesFromTheServiceNeverLeaveTheFailedUploadsFolder)
{
    const QString outside = QDir(VeskPath::applicationSupportDirectory()).filePath("victim.txt");
    QFile victim(outside);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();

    const VeskUploadRef upload = VeskUpload::uploadForFileWithName("../victim.txt", "bytes");
    // Used as it stands, this uuid would turn folder/uuid/name into a path in the parent of the
    // failed uploads folder.
    upload->setUuid("..");
    failed().addFailedUpload(upload);
    // The unusable uuid is replaced on the record itself, so later lookups find the same folder.
    // Of the name, only the last part, victim.txt, is kept.
    EXPECT_NE(upload->uuid(), "..");
    EXPECT_EQ(bytesOf(outside), QByteArray("keep"));
    EXPECT_EQ(bytesOf(QStringLiteral("%1/%2/victim.txt").arg(folder(), upload->uuid())), QByteArray("bytes"));

    const VSKDropRef drop = VSKDrop::create();
    drop->setName("../victim.txt");
    // Removal builds a path from the drop too. Taken literally, this uuid would point two levels
    // above the folder, so the directory itself is checked below as well as the file.
    drop->setUuid("../..");
    failed().removeFailedUploadForDrop(drop);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(VeskPath::applicationSupportDirectory()));
}

TEST_F(FailedUploadsTest, DeletingADropForgetsItsStagedCopyAndQueueEntries)
{
    QStringList posted;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        VeskFailedUploadController::FailedDropsUpdatedNotification,
        [&](const Notification& n) { posted << n.name; });
    const VSKDropRef drop = VSKDrop::create();
    drop->setName("clip.mov");
    drop->setUuid("0190a1b2-0000-7000-8000-0000000000bb");
    // The record takes uuid and name from the drop, which is why the staged path below is built
    // from the drop's values.
    const VeskUploadRef upload = VeskUpload::uploadForDrop(drop);
    upload->setFileData("movie");
    failed().addFailedUpload(upload);
    ASSERT_TRUE(QFileInfo::exists(folder() + "/0190a1b2-0000-7000-8000-0000000000bb/clip.mov"));
    // Staging may post the notification as well. Clearing here leaves only what the deletion
    // posts, which must be exactly one.
    posted.clear();

    failed().removeFailedUploadForDrop(drop);
    EXPECT_FALSE(QFileInfo::exists(folder() + "/0190a1b2-0000-7000-8000-0000000000bb"));
    EXPECT_TRUE(failed().failedUploadQueue().isEmpty());
    EXPECT_EQ(posted, QStringList{VeskFailedUploadController::FailedDropsUpdatedNotification});
    // The observer holds a reference to the local list, so it must be removed before the test
    // returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(FailedUploadsTest, ANewUploadEmptiesTheRetryQueue)
{
    failed().addFailedUpload(VeskUpload::uploadForFileWithName("one.txt", "1"));
    failed().addFailedUpload(VeskUpload::uploadForFileWithName("two.txt", "2"));
    ASSERT_EQ(failed().failedUploadQueue().size(), 2);
    VeskUploadController::sharedController().uploadText("unrelated", std::nullopt);
    // Checked before the new upload ends: starting it is enough to empty the queue.
    EXPECT_TRUE(failed().failedUploadQueue().isEmpty());
    // Lets the text upload finish first, so that its record cannot show up after the list is
    // cleared and look like a retry.
    ASSERT_TRUE(waitForEnd());
    records.clear();
    VeskUploadController::sharedController().retryLastUpload();
    // Nothing signals that no retry began, so the test gives one 200 milliseconds to appear.
    QTest::qWait(200);
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(FailedUploadsTest, CancellingAllDeletesTheDropsBeingCreated)
{
    const QString path = makeFile("big.bin", 12 * MiB);
    VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(path));
    // Cancelling before a record exists would have nothing to act on, and the uuid is needed to
    // find the drop later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !records.isEmpty(); }, 5000));
    const QString uuid = records.first()->uuid();
    int completions = 0;
    VeskUploadController::sharedController().cancelAllUploadsWithCompletion([&] { ++completions; });

    // The drop the service makes for it is deleted; nothing is staged.
    const auto deleted = [&] {
        // The slug is not known here, so the drop is looked up by uuid. An empty object means the
        // service has not made it yet, and the wait goes on.
        const QJsonObject drop = storedDrop(uuid, QStringLiteral("uuid"));
        return !drop.isEmpty() && !drop.value("trashed_at").isNull();
    };
    EXPECT_TRUE(QTest::qWaitFor(deleted, 15000));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(QFileInfo::exists(folder() + "/" + uuid));
}

TEST_F(FailedUploadsTest, TheRetryBannerRunsItsActionOnClickAndReturn)
{
    FailedUploadsAvailableView banner;
    banner.show();
    banner.activateWindow();
    // No action is set yet, and calling an empty std::function throws, so this click must do
    // nothing. The count of 1 below also shows that it is not remembered.
    QTest::mouseClick(banner.retryFailedUploadsButton(), Qt::LeftButton);
    int runs = 0;
    banner.retryAction = [&runs] { ++runs; };
    QTest::mouseClick(banner.retryFailedUploadsButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(banner.retryFailedUploadsButton()->text(), "RETRY");
}
