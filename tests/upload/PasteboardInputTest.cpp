/*
 * Feeds pasteboard contents and drags to VeskPasteboardController and checks what comes of them.
 * Cases fill a pasteboard or a QMimeData, hand it over, then look at the upload records, the bytes
 * stored under the drop's slug and what the clipboard still holds. The general pasteboard, the
 * preferences and the promise handler are shared, so cases set what they need of them first. Cases
 * that expect no upload wait a short while before checking that the records are empty, because an
 * upload starts after the handing call has returned.
 */
#include "upload/UploadPipelineFixture.h"

#include "foundation/ui/images/ImageCache.h"

#include "foundation/VeskPath.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskPasteboardPromiseURLHandler.h"

#include <QBuffer>
#include <QMimeData>
#include <QRegularExpression>

class PasteboardInputTest : public UploadPipelineFixture
{
protected:
    // The result tells whether the content was taken: the refused cases expect false, the
    // uploading ones true.
    static bool handleGeneral()
    {
        return VeskPasteboardController::handlePasteboard(Pasteboard::general(), std::nullopt);
    }
    static QByteArray pngBytes(const QImage& image)
    {
        QByteArray bytes;
        // The buffer writes into the array by pointer, so the array must be declared first and
        // outlive it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

TEST_F(PasteboardInputTest, ARefusedPasteLeavesTheClipboardAsItWasAndUploadsNothing)
{
    // The fillers are stored as functions and run inside the loop, so each content is on the
    // clipboard only for its own checks.
    const QList<QPair<const char*, std::function<void()>>> cases{
        {"a web address", [] { Pasteboard::general()->writeText("https://example.test/page"); }},
        {"broken base64 image",
         [] { Pasteboard::general()->writeText("data:image/png;base64,@@not base64@@"); }},
        {"an empty text", [] { Pasteboard::general()->writeText(""); }},
        {"nothing", [] { Pasteboard::general()->clearContents(); }},
    };
    for (const auto& [name, fill] : cases) {
        fill();
        // Both snapshots come after the filler, which itself changes the pasteboard. The count
        // catches what the items cannot: a handler that writes the same content back.
        const QList<PasteboardItem> before = Pasteboard::general()->items();
        const qint64 count = Pasteboard::general()->changeCount();
        EXPECT_FALSE(handleGeneral()) << name;
        EXPECT_EQ(Pasteboard::general()->changeCount(), count) << name;
        EXPECT_EQ(Pasteboard::general()->items(), before) << name;
    }
    QTest::qWait(300); // an upload would start now
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(PasteboardInputTest, PastedTextAndDataAddressesBecomeTheirUploads)
{
    Pasteboard::general()->writeText("hello world");
    EXPECT_TRUE(handleGeneral());
    const VeskUploadRef text = waitForEnd(0);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->filename(), "hello world.txt");
    EXPECT_EQ(storedBytesOf(text->drop()->slug()), QByteArray("hello world"));
    EXPECT_FALSE(text->drop()->shareURL().isEmpty());

    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QByteArray png = pngBytes(image);
    // The address carries the PNG as base64, and the checks below expect the decoded bytes to be
    // stored unchanged, not encoded again.
    Pasteboard::general()->writeText("data:image/png;base64," + QString::fromLatin1(png.toBase64()));
    EXPECT_TRUE(handleGeneral());
    // The records are not cleared between the two pastes, so the second upload is asked for by
    // index 1.
    const VeskUploadRef fromData = waitForEnd(1);
    ASSERT_TRUE(fromData);
    // A data address brings no file name, so one is made up: the prefix, four digits and a hyphen,
    // more text, then the extension of the image type.
    EXPECT_TRUE(QRegularExpression("^Kivra \\d{4}-.+\\.png$").match(fromData->filename()).hasMatch());
    EXPECT_EQ(storedBytesOf(fromData->drop()->slug()), png);
    EXPECT_EQ(storedDrop(fromData->drop()->slug()).value("action_type").toString(), "sc");
}

TEST_F(PasteboardInputTest, APastedImageIsJpegUnlessFullResolutionIsOn)
{
    QImage image(16, 10, QImage::Format_ARGB32);
    // An alpha of 128 makes the image half transparent. JPEG has no alpha channel, so this also
    // shows that transparency does not switch the format to PNG.
    image.fill(QColor(0, 0, 255, 128));
    for (const bool fullResolution : {false, true}) {
        VeskPreferences::setUploadFullResolutionImages(fullResolution);
        // Without this the second round could find the first round's finished upload and check its
        // bytes instead.
        records.clear();
        Pasteboard::general()->writeImage(image);
        EXPECT_TRUE(handleGeneral());
        const VeskUploadRef upload = waitForEnd();
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
        const QByteArray stored = storedBytesOf(upload->drop()->slug());
        EXPECT_EQ(upload->filename().endsWith(fullResolution ? ".png" : ".jpg"), true)
            << upload->filename().toStdString();
        // The content is checked apart from the extension: a PNG starts with byte 89 and the
        // letters PNG, a JPEG with FF D8.
        EXPECT_TRUE(stored.startsWith(fullResolution ? QByteArray("\x89PNG") : QByteArray("\xFF\xD8")));
        EXPECT_EQ(QImage::fromData(stored).size(), image.size());
    }
}

TEST_F(PasteboardInputTest, AnImageDropOfThePasteboardIsCachedUnderItsFolderIdAndNothingIsUploaded)
{
    QImage image(24, 12, QImage::Format_ARGB32);
    image.fill(QColor(0, 200, 0));
    // One odd pixel makes the picture lopsided: in a mirrored copy it would sit at (20, 4), in a
    // flipped one at (3, 7), and the exact comparison would fail.
    image.setPixel(3, 4, qRgb(255, 0, 0));
    for (const bool fullResolution : {false, true}) {
        VeskPreferences::setUploadFullResolutionImages(fullResolution);
        Pasteboard::general()->writeImage(image);
        const VSKDropRef drop =
            VeskPasteboardController::imageDropFromContentsOfPasteboard(Pasteboard::general());
        ASSERT_TRUE(drop) << fullResolution;
        ASSERT_FALSE(drop->folderId().isEmpty());
        EXPECT_TRUE(drop->name().endsWith(fullResolution ? ".png" : ".jpg")) << drop->name().toStdString();
        const QImage cached = ImageCache::shared().getImageForKey(drop->folderId());
        ASSERT_EQ(cached.size(), image.size()) << fullResolution;
        // JPEG changes pixel values, so only the full resolution round can compare them. QImage's
        // equality also compares formats, hence the conversion first.
        if (fullResolution) {
            EXPECT_EQ(cached.convertToFormat(QImage::Format_ARGB32), image);
        }
    }
    // The text takes the place of the last round's image, so there is nothing to make a drop from
    // and the result is null.
    Pasteboard::general()->writeText("no image");
    EXPECT_FALSE(VeskPasteboardController::imageDropFromContentsOfPasteboard(Pasteboard::general()));
    QTest::qWait(300); // an upload would start now
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(PasteboardInputTest, TheHandOverPasteboardTakesFilesOnlyFromItsHandOverFolder)
{
    Pasteboard* named = Pasteboard::named(Pasteboard::kivraPasteboardName);
    const QString handover = named->handoverFolder();
    ASSERT_FALSE(handover.isEmpty());
    const QString inside = QDir(handover).filePath("shared.bin");
    // The file has to lie in the hand-over folder before its address is written, since the folder
    // is what makes the address acceptable.
    QFile::copy(makeFile("shared.bin", 3000), inside);
    ASSERT_TRUE(named->writeUrl(QUrl::fromLocalFile(inside)));
    EXPECT_TRUE(VeskPasteboardController::handlePasteboard(named, std::nullopt));
    const VeskUploadRef upload = waitForEnd();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->filename(), "shared.bin");
    EXPECT_EQ(storedBytesOf(upload->drop()->slug()), bytesOf(inside));

    // Another process writes an address outside the hand-over folder into the store.
    const QString outside = makeFile("private.key", 100);
    // The store's item file lies beside the hand-over folder, in its parent directory. Writing it
    // directly goes around writeUrl.
    QFile item(QFileInfo(handover).absolutePath() + "/item.json");
    ASSERT_TRUE(item.open(QIODevice::WriteOnly | QIODevice::Truncate));
    item.write(QJsonDocument(QJsonObject{{"changeCount", 99},
                                         {"kind", "url"},
                                         {"url", QUrl::fromLocalFile(outside).toString()}})
                   .toJson());
    // Closing flushes the buffered JSON, so the pasteboard reads a complete item.
    item.close();
    // Gives the general pasteboard a known text, to show at the end that a refused hand-over
    // leaves it alone.
    Pasteboard::general()->writeText("mine");
    records.clear();
    EXPECT_FALSE(VeskPasteboardController::handlePasteboard(named, std::nullopt));
    QTest::qWait(300); // an upload would start now
    EXPECT_TRUE(records.isEmpty());
    EXPECT_EQ(Pasteboard::general()->text(), "mine");
}

// Taking what the clipboard holds for an upload leaves it there (the user's
// text, a capture's image) until the link replaces it, and the link may.
TEST_F(PasteboardInputTest, TheClipboardKeepsWhatWasTakenUntilTheLinkReplacesIt)
{
    Pasteboard* general = Pasteboard::general();
    general->writeText("kept until the link comes");
    EXPECT_TRUE(handleGeneral());
    EXPECT_EQ(general->text(), "kept until the link comes");
    const VeskUploadRef upload = waitForEnd(0);
    ASSERT_TRUE(upload);
    EXPECT_EQ(general->text(), "kept until the link comes");
    EXPECT_FALSE(VeskPasteboardController::userChangedPasteboardSinceUpload(upload.get()));

    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(general->writeImage(image));
    EXPECT_TRUE(handleGeneral());
    EXPECT_FALSE(general->image().isNull()) << "the image left the clipboard";
    const VeskUploadRef captured = waitForEnd(1);
    ASSERT_TRUE(captured);
    EXPECT_FALSE(general->image().isNull());
    EXPECT_FALSE(VeskPasteboardController::userChangedPasteboardSinceUpload(captured.get()));
}

TEST_F(PasteboardInputTest, OnlyTheUsersOwnCopiesCountAsAChangeSinceTheUpload)
{
    Pasteboard* general = Pasteboard::general();
    const auto upload = VeskUpload::create();
    // No change count has been set on this upload yet, and without one nothing counts as a change.
    EXPECT_FALSE(VeskPasteboardController::userChangedPasteboardSinceUpload(upload.get()));
    upload->setPasteboardChangeCount(general->changeCount());
    EXPECT_FALSE(VeskPasteboardController::userChangedPasteboardSinceUpload(upload.get()));
    general->writeText("our link");
    // The mark comes after the write, so it covers the change the write has just made. The next
    // write has no mark and counts as the user's.
    VeskPasteboardController::markAutomaticPasteboardWrite();
    EXPECT_FALSE(VeskPasteboardController::userChangedPasteboardSinceUpload(upload.get()));
    general->writeText("the user's copy");
    EXPECT_TRUE(VeskPasteboardController::userChangedPasteboardSinceUpload(upload.get()));
}

TEST_F(PasteboardInputTest, PromisedFilesAreUploadedTogetherOrGivenUpAfterTheTimeLimit)
{
    // The handler is shared, so a time limit set here stays until it is set again, as happens
    // before the second half.
    auto& handler = VeskPasteboardPromiseURLHandler::sharedHandler();
    handler.setTimeLimitMs(400);
    QMimeData never;
    // The promised names come as one list, each ended by a line feed. No file of this name ever
    // appears, so only the time limit can end the wait.
    never.setData(VeskPasteboardController::PromisedFileNamesMimeType, "never.bin\n");
    EXPECT_TRUE(VeskPasteboardController::handleDrag(&never, std::nullopt));
    EXPECT_EQ(handler.pendingCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler.pendingCount() == 0; }, 3000));
    EXPECT_TRUE(records.isEmpty());

    // The limit must now outlast the 200 ms pause below, or the promise would be given up before
    // the second file arrives.
    handler.setTimeLimitMs(10000);
    QMimeData two;
    two.setData(VeskPasteboardController::PromisedFileNamesMimeType, "one.bin\ntwo.bin\n");
    EXPECT_TRUE(VeskPasteboardController::handleDrag(&two, std::nullopt));
    // Promised files are awaited in the upload cache directory, so copying them there plays the
    // part of the dragging program.
    const QString cache = VeskPath::uploadCacheDirectory();
    QFile::copy(makeFile("one.bin", 100), cache + "/one.bin");
    QTest::qWait(200); // one of the two files starts nothing
    EXPECT_TRUE(records.isEmpty());
    QFile::copy(makeFile("two.bin", 200), cache + "/two.bin");
    const VeskUploadRef upload = waitForEnd();
    ASSERT_TRUE(upload);
    EXPECT_TRUE(upload->filename().startsWith("Archive "));
    EXPECT_EQ(zipEntries(storedBytesOf(upload->drop()->slug())), (QStringList{"one.bin", "two.bin"}));
    // Two promised files make one archive and so one record, not two.
    EXPECT_EQ(records.size(), 1);
}
