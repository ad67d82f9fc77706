/*
 * Runs files, folders, an image and a text through the upload controller against the local service
 * and compares the stored drop with what was handed in. A test starts an upload, waits through
 * waitForEnd for the record caught at initiation, then looks the drop up by slug in the service's
 * store. Intake that has to stop early is checked the other way round: no record was initiated and
 * no POST reached the items path. The last two tests cover the mapping from extension to type and
 * an empty file given to uploadFile.
 */
#include "upload/UploadPipelineFixture.h"

#include "foundation/KivraConstants.h"
#include "service/VeskSegmentEvent.h"
#include "support/LogCapture.h"
#include "upload/VeskChooseFromDiskController.h"

#include <QBuffer>

#include <QRegularExpression>

namespace {

// Labels an upload as chosen from the computer. The source matters to intake: with an unconfirmed
// account a file with this label is held back, while the same file labelled as a screenshot goes
// up.
std::optional<VeskSegmentEvent> fromComputer()
{
    return VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceComputer);
}
} // namespace

class UploadIntakeTest : public UploadPipelineFixture
{
protected:
    // Checks the drop of a completed record against the service: its name,
    // action type, content type and the stored bytes. (The drops list puts the
    // link on the clipboard: tests/drops/list.)
    void expectStored(const VeskUploadRef& upload, const QString& name, const QString& actionType,
                      const QString& contentType, const QByteArray& bytes)
    {
        // A failed ASSERT leaves this helper only, not the test that called it. It guards the
        // lines below, which read the record and its drop.
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->state(), VeskUpload::StateCompleted) << upload->description().toStdString();
        ASSERT_TRUE(upload->drop());
        const QJsonObject drop = storedDrop(upload->drop()->slug());
        EXPECT_EQ(drop.value("name").toString(), name);
        EXPECT_EQ(drop.value("action_type").toString(), actionType);
        EXPECT_EQ(drop.value("content_type").toString(), contentType);
        // The bytes are found through the slug: stored drop, then its object key, then the object
        // itself.
        EXPECT_EQ(storedBytesOf(upload->drop()->slug()), bytes);
        EXPECT_FALSE(upload->drop()->shareURL().isEmpty());
    }
};

// The link notice and the clipboard copy come from the drops list
// (tests/drops/list).
TEST_F(UploadIntakeTest, OneFileBecomesItsDrop)
{
    const QString path = makeFile("Screenshot report.pdf", 70 * 1024);
    VeskUploadController::sharedController().uploadFiles({QUrl::fromLocalFile(path)}, fromComputer());
    const VeskUploadRef upload = waitForEnd();
    // A leading "Screenshot" is replaced by the brand, so "Screenshot report.pdf" is stored as
    // "Kivra report.pdf"; the bytes stay those of the file.
    expectStored(upload, "Kivra report.pdf", "fu", "application/pdf", bytesOf(path));
    EXPECT_EQ(upload->contentType(), 2u);
    EXPECT_FALSE(VeskUploadController::sharedController().isUploading());
}

TEST_F(UploadIntakeTest, SeveralFilesGoUpAsOneArchiveEvenWhenANameBeginsWithADash)
{
    // A name that a command-line archiver could take for options; it has to arrive as a plain
    // entry.
    const QString first = makeFile("-rf", 1000);
    const QString second = makeFile("notes.txt", 2000);
    VeskUploadController::sharedController().uploadFiles(
        {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}, fromComputer());
    const VeskUploadRef upload = waitForEnd();
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
    EXPECT_TRUE(
        QRegularExpression("^Archive \\d{4}-\\d{2}-\\d{2} at .+\\.zip$").match(upload->filename()).hasMatch())
        << upload->filename().toStdString();
    const QByteArray stored = storedBytesOf(upload->drop()->slug());
    // The record's fileURL points at the archive, not at a chosen file, and the archive must still
    // be on disk after completion for this comparison.
    EXPECT_EQ(stored, bytesOf(upload->fileURL().toLocalFile()));
    // zipEntries sorts the names, so the order says nothing about the order in the archive. The
    // entries carry no folder path.
    EXPECT_EQ(zipEntries(stored), (QStringList{"-rf", "notes.txt"}));
    EXPECT_EQ(storedDrop(upload->drop()->slug()).value("action_type").toString(), "fu");
    // Two files, one record: the archive is the only upload initiated.
    EXPECT_EQ(records.size(), 1);
}

TEST_F(UploadIntakeTest, AFolderGoesUpAsAnArchiveNamedAfterIt)
{
    QDir(m_files->path()).mkpath("Photos/inner");
    makeFile("Photos/a.bin", 500);
    makeFile("Photos/inner/b.bin", 600);
    VeskUploadController::sharedController().uploadFiles({QUrl::fromLocalFile(m_files->filePath("Photos"))},
                                                         fromComputer());
    const VeskUploadRef upload = waitForEnd();
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
    EXPECT_EQ(upload->filename(), "Photos.zip");
    // Folders have entries of their own, ending in a slash, and the chosen folder stays the root
    // of each path. Sorting puts "Photos/" before the names that begin with it.
    EXPECT_EQ(zipEntries(storedBytesOf(upload->drop()->slug())),
              (QStringList{"Photos/", "Photos/a.bin", "Photos/inner/", "Photos/inner/b.bin"}));
}

TEST_F(UploadIntakeTest, AnImageIsAScreenshotDropAndTheThumbnailReplacesTheNotice)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name from which QImage could take it.
    image.save(&buffer, "PNG");
    VeskPreferences::setScreenshotAction(2);
    QList<VeskUploadRef> thumbnails;
    VeskUploadController::sharedController().showThumbnailForUpload = [&](const VeskUploadRef& u) {
        thumbnails << u;
    };

    // An empty optional means the callback has not run; a null drop inside it means it ran with an
    // error.
    std::optional<VSKDropRef> createdDrop;
    VeskUploadController::sharedController().uploadImageWithData(
        png, "png", QString(), std::nullopt,
        [&](VSKDropRef drop, std::optional<VSKError> error) { createdDrop = error ? nullptr : drop; });
    const VeskUploadRef upload = waitForEnd();
    // The hook captures the local list by reference and the controller outlives this test, so it
    // is cleared before the first ASSERT that could return early.
    VeskUploadController::sharedController().showThumbnailForUpload = nullptr;
    ASSERT_TRUE(upload);
    EXPECT_TRUE(QRegularExpression("^Kivra \\d{4}-.+\\.png$").match(upload->filename()).hasMatch());
    expectStored(upload, upload->filename(), "sc", "image/png", png);
    ASSERT_TRUE(createdDrop.has_value());
    EXPECT_EQ((*createdDrop)->slug(), upload->drop()->slug());
    EXPECT_EQ(thumbnails, QList<VeskUploadRef>{upload});
    // A notice appears only after its trigger delay. Checking sooner would pass even if one were
    // on its way.
    QTest::qWait(VeskNotification::TriggerDelayMs + 500);
    EXPECT_TRUE(noticeTitles().isEmpty()) << noticeTitles().join(", ").toStdString();
}

TEST_F(UploadIntakeTest, ATextIsAFileDropNamedAfterItsWords)
{
    VeskUploadController::sharedController().uploadText("hello world", std::nullopt);
    const VeskUploadRef upload = waitForEnd();
    // The eleven characters fit within the thirty kept for a text's name, so the whole text
    // becomes the name, with ".txt" added.
    expectStored(upload, "hello world.txt", "fu", "text/plain", "hello world");
}

TEST_F(UploadIntakeTest, AMissingFileOrAnUnconfirmedAccountUploadsNothing)
{
    VeskUploadController::sharedController().uploadFiles({QUrl::fromLocalFile(m_files->filePath("gone.png"))},
                                                         fromComputer());
    VeskUploadController::sharedController().sharedController();
    VeskNotification::sharedInstance();
    auto account = VeskAccountController::sharedController().account();
    // The fixture's SetUp confirms the account again, so this does not carry over to the next test
    // of the fixture.
    account->setConfirmed(false);
    const QString path = makeFile("b.bin", 10);
    VeskUploadController::sharedController().uploadFiles({QUrl::fromLocalFile(path)}, fromComputer());
    // Nothing signals that an upload was not started, so the test gives one time to show up before
    // it looks.
    QTest::qWait(300);
    EXPECT_TRUE(records.isEmpty());
    EXPECT_TRUE(recorded("/api/v4/items", "POST").isEmpty());

    // A screenshot still goes up.
    VeskUploadController::sharedController().uploadFiles(
        {QUrl::fromLocalFile(path)},
        VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceScreenshot));
    // Index 0 is the screenshot's record, because the two refused calls left the list empty.
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(records.first()->state(), VeskUpload::StateCompleted);
}

// A chosen file of 0 bytes is refused with its reason; nothing reaches the service.
TEST_F(UploadIntakeTest, AChosenEmptyFileIsRefusedWithItsReason)
{
    LogCapture log;
    const QString path = makeFile("empty notes.txt", 0);
    bool ended = false;
    VeskUploadController::sharedController().uploadFiles({QUrl::fromLocalFile(path)}, fromComputer(),
                                                         [&ended] { ended = true; });
    // The end callback runs for a refused file too, though no record exists that waitForEnd could
    // find.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    // The file is itself called "empty notes.txt", so the first "empty" belongs to its name.
    EXPECT_TRUE(log.has("[upload] notice: Upload failed empty notes.txt is empty (0 bytes), so there is "
                        "nothing to upload.",
                        spdlog::level::info));
    EXPECT_TRUE(records.isEmpty());
    EXPECT_TRUE(recorded("/api/v4/items", "POST").isEmpty());
}

TEST_F(UploadIntakeTest, MimeAndActionTypesFollowTheExtension)
{
    struct Case
    {
        QString name;
        QString mime;
        quint64 actionType;
    };
    // Without an extension the type is empty, and an empty type maps to 0, the same action type as
    // a PDF.
    const QList<Case> cases{{"a.png", "image/png", 1},
                            {"a.gif", "image/gif", 5},
                            {"a.mp4", "video/mp4", 3},
                            {"a.pdf", "application/pdf", 0},
                            {"noextension", QString(), 0}};
    for (const Case& c : cases) {
        // The test creates nothing under /x, so the type has to come from the name and not from
        // the content.
        const QString mime = VeskUploadController::urlToMIME(QUrl::fromLocalFile("/x/" + c.name));
        EXPECT_EQ(mime, c.mime) << c.name.toStdString();
        EXPECT_EQ(VeskChooseFromDiskController::actionTypeFromMimeType(mime), c.actionType)
            << c.name.toStdString();
    }
}

TEST_F(UploadIntakeTest, AnEmptyFileEndsWithinTheTimeLimit)
{
    const QString path = makeFile("empty.txt", 0);
    VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(path));
    // Unlike the chosen empty file above, one given to uploadFile must produce a record.
    // Completed, failed and cancelled all count as an end; only silence for 20 seconds fails.
    const VeskUploadRef upload = waitForEnd(0, 20000);
    ASSERT_TRUE(upload) << "the upload of an empty file never ended";
    // If the upload completed, the stored object must be empty as well.
    if (upload->state() == VeskUpload::StateCompleted) {
        EXPECT_TRUE(storedBytesOf(upload->drop()->slug()).isEmpty());
    }
    EXPECT_FALSE(VeskUploadController::sharedController().isUploading());
}
