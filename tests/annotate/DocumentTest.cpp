/*
 * Tests a document from picture to output: pictures are read from memory or from files, graphics
 * are inserted, and the results are checked in the native archive, the exported files, the undo
 * stack and the delegate. Changes are gathered into one undo step per turn of the event loop, so
 * tests call endTurn() wherever a step has to end. The fixture registers the graphics' and export
 * defaults before a test and afterwards removes the temporary folder provider that a test may have
 * installed.
 */
#include "annotate/canvas/Document.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/archive/PropertyListReader.h"
#include "annotate/canvas/DocumentDelegate.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/export/Export.h"
#include "annotate/export/ExportFiles.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/OverlayRectangle.h"
#include "annotate/graphics/Pixelate.h"
#include "annotate/graphics/Text.h"
#include "annotate/graphics/VeskImage.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The size is in pixels; the ratio divides it into points, so 1440 by 900 at 2 makes a picture of
// 720 by 450 points.
QImage capture(int w, int h, double ratio = 1.0)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 120, 200));
    image.setDevicePixelRatio(ratio);
    return image;
}

// Places a picture by its four corners, going round from box.topLeft(). The caller gets a bare
// pointer and is expected to hand it to a document through insertGraphics().
VeskImage* pictureGraphic(const QRectF& box)
{
    auto* graphic = new VeskImage;
    graphic->setImage(capture(int(box.width()), int(box.height())));
    GraphicHandles handles;
    handles[0] = box.topLeft();
    handles[1] = QPointF(box.right(), box.top());
    handles[2] = box.bottomRight();
    handles[3] = QPointF(box.left(), box.bottom());
    graphic->setHandles(handles);
    return graphic;
}

// Judges the format by the bytes alone, so a wrong file extension cannot mislead a test; unknown
// data gives an empty result.
QByteArray formatOf(const QByteArray& data)
{
    QBuffer buffer;
    // Has to come before open(), since QBuffer ignores new data while it is open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

// Lets pending events run, which closes the current undo group: whatever was changed since the
// last call becomes one step.
void endTurn()
{
    QCoreApplication::processEvents();
}

// Keeps the change codes in the order they arrive and counts the requests to save, so tests can
// check both without a real window behind the document.
struct RecordingDelegate : DocumentDelegate
{
    QList<unsigned> changes;
    int saves = 0;
    void didChangeDocument(unsigned change) override { changes << change; }
    void saveAndClose() override { ++saves; }
};

} // namespace

class DocumentTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        Graphic::registerDefaults();
        Export::registerDefaults();
    }
    void TearDown() override
    {
        // The provider is set process-wide and would carry over into the next test.
        VeskPath::setPlatformTemporaryDirectoryProviderForTesting({});
        KivraTest::TearDown();
    }
    // A fresh capture of 720 × 450 points at two pixels a point.
    static std::unique_ptr<Document> freshCapture()
    {
        auto document = std::make_unique<Document>();
        // The picture is passed in directly and the URL is empty; tests for files do the reverse,
        // with an empty image and a file URL. The extension in the name is not kept in the export
        // settings' base name.
        document->readImage(capture(1440, 900, 2.0), QStringLiteral("Shot.png"), {}, 0, false, false);
        return document;
    }
};

// Decodes the native data in two layers: the outer property list first, then the values for
// graphics, export settings and image, each of which is an archive of its own inside the list.
TEST_F(DocumentTest, NativeFormatHoldsExactlyItsFiveKeysAndArchivesThatDecodeEqual)
{
    auto document = freshCapture();
    auto* text = new Text;
    text->initAtPoint(QPointF(30, 40), nullptr);
    text->setContents(QStringLiteral("Note"));
    document->insertGraphics({pictureGraphic(QRectF(10, 10, 40, 20)), text}, {0, 1});

    const QByteArray data = document->dataOfType(Document::NativeType);
    // The signature with which a binary property list begins.
    ASSERT_TRUE(data.startsWith("bplist00"));
    const auto root = PropertyListReader::read(data);
    ASSERT_TRUE(root);
    const QVariantMap map = root->toMap();
    // QVariantMap returns its keys sorted, so the expected names stand in alphabetical order, not
    // in the order of writing.
    EXPECT_EQ(map.keys(), (QStringList{"export", "graphics", "image", "inputType", "version"}));
    EXPECT_EQ(map.value("version").toLongLong(), 2);
    EXPECT_EQ(map.value("inputType").toLongLong(), 0);

    const auto graphics = Graphic::listFromArchive(map.value("graphics").toByteArray());
    ASSERT_EQ(graphics.size(), 2u);
    // The decoded graphics are new objects, so class name and handles are compared rather than
    // pointers. Their order counts as well, as it is the document's order.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(graphics[i]->archiveClassName(), document->graphics()[i]->archiveClassName());
        EXPECT_EQ(graphics[i]->handles(), document->graphics()[i]->handles());
    }
    EXPECT_EQ(dynamic_cast<const Text*>(graphics[1].get())->contents(), QStringLiteral("Note"));

    const auto exportArchive =
        KeyedUnarchiver::unarchive(map.value("export").toByteArray(), {Export::archiveName});
    ASSERT_TRUE(exportArchive);
    const auto settings = Export::fromUnarchiver(*exportArchive);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(*settings == document->exportSettings());
    EXPECT_EQ(settings->filenameWithoutExtension(), QStringLiteral("Shot"));

    const auto imageArchive =
        KeyedUnarchiver::unarchive(map.value("image").toByteArray(), {Image::archiveName});
    ASSERT_TRUE(imageArchive);
    const auto image = Image::fromUnarchiver(*imageArchive);
    ASSERT_TRUE(image);
    // Points, pixels and density have to agree: 1440 pixels over 720 points are two per point,
    // which at 72 points an inch gives 144 PPI.
    EXPECT_EQ(image->size(), QSizeF(720, 450));
    EXPECT_EQ(image->image().size(), QSize(1440, 900));
    EXPECT_DOUBLE_EQ(image->PPI(), 144);
    EXPECT_EQ(image->scale(), 100);
    EXPECT_EQ(image->image().pixelColor(5, 5), QColor(30, 120, 200));
}

// The picture as the document's native archive stores it ("imageData").
QByteArray archivedPicture(const Document& document)
{
    // Builds the native data anew on each call, so it shows the document's picture as it is now. A
    // list or archive that cannot be read gives empty bytes, which match no file.
    const auto root = PropertyListReader::read(document.dataOfType(Document::NativeType));
    if (!root)
        return {};
    const auto archive =
        KeyedUnarchiver::unarchive(root->toMap().value("image").toByteArray(), {Image::archiveName});
    return archive ? archive->decodeData(QStringLiteral("imageData")).value_or(QByteArray()) : QByteArray();
}

// Follows one PNG through opening, scaling, reopening and cropping, and compares the archived
// bytes with the file after the steps that should keep them.
TEST_F(DocumentTest, AnOpenedPngIsArchivedAsTheFilesOwnBytesUntilThePictureChanges)
{
    // A picture with pixels a re-encoding would not keep byte for byte: an
    // opaque gradient in a file of zlib level 9 with a text chunk.
    QImage picture(300, 200, QImage::Format_RGB32);
    // Red follows the column and green the row, so a pixel's colour also tells where it came from;
    // the crop check below relies on this.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(x % 256, y % 256, (x * y) % 256));
    picture.setText(QStringLiteral("Comment"), QStringLiteral("kept"));
    const QString png = TestEnvironment::root() + "/opened.png";
    ASSERT_TRUE(picture.save(png, "PNG", 0));
    const QByteArray fileBytes = TestFiles::read(png);

    Document document;
    ASSERT_TRUE(document.readImageFromURL(QUrl::fromLocalFile(png), 0));
    EXPECT_EQ(archivedPicture(document), fileBytes);
    // A new scale leaves the pixels as they are.
    document.image()->setScale(50);
    EXPECT_EQ(archivedPicture(document), fileBytes);
    // Back to full scale, so that size() is 300 by 200 again when the crop below takes half of it.
    document.image()->setScale(100);
    // Read back from the archive the bytes stay too.
    const auto imageArchive =
        KeyedUnarchiver::unarchive(PropertyListReader::read(document.dataOfType(Document::NativeType))
                                       ->toMap()
                                       .value("image")
                                       .toByteArray(),
                                   {Image::archiveName});
    ASSERT_TRUE(imageArchive);
    const auto reopened = Image::fromUnarchiver(*imageArchive);
    ASSERT_TRUE(reopened);
    // QImage equality also compares the pixel format, so the decoded picture is first brought to
    // the format of the original.
    EXPECT_EQ(reopened->image().convertToFormat(QImage::Format_RGB32), picture);

    // A crop makes a new picture, and the archive holds that one.
    const QSizeF size = document.image()->size();
    // The rectangle starts at the lower left, so it keeps the left half of the bottom hundred
    // rows. The first row of the result is therefore row 100 of the original.
    document.image()->cropToRect(QRectF(QPointF(0, 0), size / 2));
    const QByteArray cropped = archivedPicture(document);
    EXPECT_NE(cropped, fileBytes);
    // Naming the format makes the decoding fail if the new picture was not archived as PNG.
    const QImage decoded = QImage::fromData(cropped, "PNG");
    EXPECT_EQ(decoded.size(), QSize(150, 100));
    EXPECT_EQ(decoded.pixelColor(0, 0), picture.pixelColor(0, 100));

    // Pictures of other formats are archived as PNG, as they always were.
    const QString jpeg = TestEnvironment::root() + "/opened.jpg";
    ASSERT_TRUE(picture.save(jpeg, "JPEG"));
    Document photo;
    ASSERT_TRUE(photo.readImageFromURL(QUrl::fromLocalFile(jpeg), 0));
    EXPECT_EQ(formatOf(archivedPicture(photo)), "png");
}

// Runs the same export for both settings of the full resolution preference, then checks that GIF
// documents do not follow that preference.
TEST_F(DocumentTest, ExportsAreNamedByTypeInANewFolderEachTime)
{
    const struct
    {
        bool fullResolution;
        const char* type;
        const char* name;
        const char* format;
    } cases[] = {{true, "public.png", "Shot.png", "png"}, {false, "public.jpeg", "Shot.jpg", "jpeg"}};
    for (const auto& entry : cases) {
        VeskPreferences::setUploadFullResolutionImages(entry.fullResolution);
        // SetUp() has already registered the defaults, but the export type depends on the
        // preference just set, so this is repeated before the document is made.
        Export::registerDefaults();
        auto document = freshCapture();
        EXPECT_EQ(document->exportSettings().fileType(), QString::fromLatin1(entry.type));
        QList<QUrl> written;
        // The same document is exported twice under the same name; the second file must neither
        // replace the first nor be renamed.
        for (int i = 0; i < 2; ++i)
            document->exportSettings().writeForExportSignalwith(
                [&](const QUrl& url, const std::optional<PlatformError>& error) {
                    EXPECT_FALSE(error);
                    written << url;
                });
        // Checked straight after the calls with no wait, so the callback has to run before
        // writeForExportSignalwith() returns.
        ASSERT_EQ(written.size(), 2);
        for (const QUrl& url : written) {
            EXPECT_EQ(url.fileName(), QString::fromLatin1(entry.name));
            EXPECT_EQ(formatOf(TestFiles::read(url.toLocalFile())), QByteArray(entry.format));
            // Rebuilds the folder from the export root and its bare name; the two paths match only
            // if the folder lies directly under that root.
            EXPECT_EQ(QFileInfo(url.toLocalFile()).dir().absolutePath() + '/',
                      QFileInfo(ExportFiles::root() + '/' + QFileInfo(url.toLocalFile()).dir().dirName())
                              .absoluteFilePath() +
                          '/');
        }
        // The file names are equal, so different URLs mean different folders.
        EXPECT_NE(written[0], written[1]);
        // A type the document does not write falls back to PNG, even in the row whose own export
        // type is JPEG.
        EXPECT_EQ(formatOf(document->dataOfType(QStringLiteral("public.tiff"))), QByteArray("png"));
    }

    // A GIF document always gives GIF.
    const QString gifPath = TestEnvironment::root() + "/in.gif";
    // Qt reads GIF but does not write it, so PNG data goes into the file first and the convert
    // tool then rewrites it in place. The "GIF:" prefix fixes the output format whatever the input
    // was.
    ASSERT_TRUE(capture(16, 16).save(gifPath, "PNG"));
    QProcess convert;
    convert.start("/usr/bin/convert", {gifPath, QStringLiteral("GIF:") + gifPath});
    // Also false when the program cannot be started, so the test stops here on a machine that
    // lacks it.
    ASSERT_TRUE(convert.waitForFinished(30000));
    Document gif;
    ASSERT_TRUE(gif.readGifFromURL(QUrl::fromLocalFile(gifPath), 0));
    EXPECT_EQ(gif.documentType(), 1u);
    EXPECT_EQ(gif.exportSettings().filename(), QStringLiteral("in.gif"));
    EXPECT_EQ(formatOf(gif.dataOfType(Export::TypeGIF)), QByteArray("gif"));
}

// Goes through the ways an export can fail: no picture, a file that does not decode, and a folder
// that cannot be created.
TEST_F(DocumentTest, NothingToRenderOrNowhereToWriteLeavesNoFile)
{
    Document empty;
    empty.readImage(QImage(), QStringLiteral("Shot"), {}, 0, false, false);
    std::optional<PlatformError> error;
    EXPECT_TRUE(empty.dataOfType(Export::TypePNG, &error).isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, QStringLiteral("NSCocoaErrorDomain"));
    EXPECT_EQ(error->code, 512);
    EXPECT_EQ(error->userInfo.value("NSLocalizedDescription").toString(),
              QStringLiteral("Could not save file."));
    EXPECT_EQ(error->userInfo.value("NSLocalizedFailureReason").toString(),
              QStringLiteral("Image data is empty."));
    // A filled URL as a marker: it turns empty only if the callback runs and passes an empty one,
    // so a callback that is never called would be noticed.
    QUrl written(QStringLiteral("unset"));
    const QDir temporary(ExportFiles::root());
    // Taken before the export, so folders left by earlier work do not count.
    const QStringList before = temporary.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    empty.exportSettings().writeForExportSignalwith(
        [&](const QUrl& url, const std::optional<PlatformError>&) { written = url; });
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(temporary.entryList(QDir::Dirs | QDir::NoDotAndDotDot), before)
        << "no folder is left for a file not written";

    // Undecodable files make no picture.
    const QString broken = TestEnvironment::root() + "/broken.png";
    // A PNG signature followed by plain text: the file can be recognised as PNG, but there is
    // nothing in it to decode.
    TestFiles::write(broken, "\x89PNG\r\n\x1a\nnot a picture");
    Document still;
    EXPECT_FALSE(still.readImageFromURL(QUrl::fromLocalFile(broken), 0));
    EXPECT_FALSE(still.image());
    Document gif;
    EXPECT_FALSE(gif.readGifFromURL(QUrl::fromLocalFile(broken), 0));
    written = QUrl(QStringLiteral("unset"));
    gif.exportSettings().writeForExportSignalwith(
        [&](const QUrl& url, const std::optional<PlatformError>&) { written = url; });
    EXPECT_TRUE(written.isEmpty());
    // The name is taken over even though reading failed, and the extension becomes that of the
    // document's type.
    EXPECT_EQ(gif.exportSettings().filename(), QStringLiteral("broken.gif"));

    // A folder that cannot be made: its error, and no file.
    const QString blocker = TestEnvironment::root() + "/blocker";
    // A plain file stands where the temporary folder's parent should be, so creating "blocker/tmp"
    // has to fail. The lambda holds its own copy of the path because it stays installed until
    // TearDown().
    TestFiles::write(blocker);
    VeskPath::setPlatformTemporaryDirectoryProviderForTesting([blocker] { return blocker + "/tmp/"; });
    auto document = freshCapture();
    std::optional<PlatformError> folderError;
    document->exportSettings().writeForExportSignalwith(
        [&](const QUrl& url, const std::optional<PlatformError>& failure) {
            written = url;
            folderError = failure;
        });
    EXPECT_TRUE(written.isEmpty());
    // The URL is already empty from the GIF check above, so this error is what shows that the
    // callback ran.
    EXPECT_TRUE(folderError);
    EXPECT_TRUE(QFileInfo(blocker).isFile());
}

// Covers grouping by turn, changes made in the same turn as the insertion, and switching the
// recording of one key off and on.
TEST_F(DocumentTest, UndoGroupsRestoreWhatCameBeforeTheirFirstChange)
{
    Document document;
    UndoManager* undo = document.undoManager();
    // The pointer is used again after the insertion has been undone and redone, so the document
    // has to bring back the same object, not a copy.
    VeskImage* graphic = pictureGraphic(QRectF(0, 0, 40, 20));
    const GraphicHandles start = graphic->handles();
    document.insertGraphics({graphic}, {0});
    // Changed in the group that inserted it: nothing of its own is recorded.
    graphic->translateWithDelta(QPointF(5, 5), {});
    endTurn();
    // Insertion and move happened in one turn and make one step.
    EXPECT_EQ(undo->stack()->count(), 1);
    const GraphicHandles inserted = graphic->handles();
    const double insertedSize = graphic->size();

    // Two moves and a new size in one turn: a single undo has to return to the handles and size
    // from before the first of them, not to a state in between.
    graphic->translateWithDelta(QPointF(10, 0), {});
    graphic->translateWithDelta(QPointF(0, 30), {});
    graphic->setSize(2);
    const GraphicHandles end = graphic->handles();
    endTurn();
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(graphic->handles(), inserted);
    EXPECT_EQ(graphic->size(), insertedSize);
    ASSERT_TRUE(undo->redo());
    EXPECT_EQ(graphic->handles(), end);
    EXPECT_EQ(graphic->size(), 2);
    // The first undo takes back the moves and the size, the second the insertion itself.
    ASSERT_TRUE(undo->undo());
    ASSERT_TRUE(undo->undo());
    EXPECT_TRUE(document.graphics().isEmpty()) << "undoing the insertion takes the graphic back whole";
    ASSERT_TRUE(undo->redo());
    ASSERT_EQ(document.graphics().size(), 1);
    // The shift by (5, 5) was not recorded separately, yet it survives the redo, because the
    // graphic comes back as it was when it was taken out.
    EXPECT_NE(graphic->handles(), start);

    // A key the graphic stops listing is no longer undoable, and is again
    // once listed.
    auto* text = new Text;
    text->initAtPoint(QPointF(100, 100), nullptr);
    document.insertGraphics({text}, {1});
    endTurn();
    // index() tells how many steps are currently done, so an unrecorded change leaves it as it is.
    const int steps = undo->stack()->index();
    text->undoRegistrationForHandlesChangeDisabled(true);
    text->translateWithDelta(QPointF(3, 3), {});
    endTurn();
    EXPECT_EQ(undo->stack()->index(), steps);
    text->undoRegistrationForHandlesChangeDisabled(false);
    // Read after the unrecorded move by (3, 3), so the undo below may take back only the move by
    // (4, 4).
    const GraphicHandles before = text->handles();
    text->translateWithDelta(QPointF(4, 4), {});
    endTurn();
    EXPECT_EQ(undo->stack()->index(), steps + 1);
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(text->handles(), before);
}

// Scale and crop are made in separate turns so that each can be undone alone.
TEST_F(DocumentTest, BasePictureScaleAndCropAreUndoableAndCountAsChanges)
{
    auto document = freshCapture();
    RecordingDelegate delegate;
    document->setDelegate(&delegate);
    document->image()->setScale(50);
    endTurn();
    EXPECT_TRUE(document->isDocumentEdited());
    document->image()->cropToRect(QRectF(0, 0, 100, 50));
    endTurn();
    ASSERT_TRUE(document->undoManager()->undo());
    // Undoing the crop returns to the scaled picture, half of 720 by 450, not to the original.
    EXPECT_EQ(document->image()->size(), QSizeF(360, 225));
    ASSERT_TRUE(document->undoManager()->undo());
    EXPECT_EQ(document->image()->size(), QSizeF(720, 450));
    EXPECT_EQ(document->image()->scale(), 100);
    EXPECT_FALSE(document->isDocumentEdited());
    // Two changes made report 0 and two undone report 1. They cancel out, so the document no
    // longer counts as edited.
    EXPECT_EQ(delegate.changes, (QList<unsigned>{0, 0, 1, 1}));
}

// Follows a document read from a cached file through an edit, an autosave and the close, and
// checks that the source file keeps its bytes.
TEST_F(DocumentTest, AutosaveWritesThePrivateFolderAndCloseRemovesIt)
{
    const QString cached = TestEnvironment::root() + "/drop.png";
    ASSERT_TRUE(capture(40, 30).save(cached));
    const QByteArray original = TestFiles::read(cached);
    Document document;
    ASSERT_TRUE(document.readImage({}, QStringLiteral("drop"), QUrl::fromLocalFile(cached), 0, true, false));
    // An edit is needed first, so that the autosave has a change to clear.
    document.image()->setScale(50);
    endTurn();
    ASSERT_TRUE(document.isDocumentEdited());
    ASSERT_TRUE(document.autosave());
    EXPECT_FALSE(document.isDocumentEdited());
    // Kept in a local because the path is needed after close(), when the file has to be gone.
    const QString saved = document.autosavedFilePath();
    EXPECT_TRUE(saved.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + "/Kivra/"));
    EXPECT_TRUE(TestFiles::read(saved).startsWith("bplist00"));
    const QFile::Permissions folder = QFileInfo(QFileInfo(saved).path()).permissions();
    // The folder must grant its owner all three rights and nobody else a single one; both checks
    // are needed, as neither implies the other.
    EXPECT_TRUE(folder.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_FALSE(folder & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                           QFile::WriteOther | QFile::ExeOther));
    EXPECT_EQ(TestFiles::read(cached), original) << "the cached drop is never written";
    document.close();
    EXPECT_FALSE(QFileInfo::exists(saved));
}

TEST_F(DocumentTest, CloseQuestionComesForFreshCapturesAndOnlyDontSaveCloses)
{
    Document cached;
    const QString path = TestEnvironment::root() + "/cached.png";
    ASSERT_TRUE(capture(20, 20).save(path));
    ASSERT_TRUE(cached.readImage({}, QStringLiteral("cached"), QUrl::fromLocalFile(path), 0, true, false));
    // An optional keeps a callback that never ran apart from one that answered false.
    std::optional<bool> answer;
    // No window is needed, as no alert appears, and the answer has arrived by the time the call
    // returns.
    cached.canCloseDocument(nullptr, [&](bool mayClose) { answer = mayClose; });
    EXPECT_EQ(answer, true) << "an unedited cached drop closes without a question";
    EXPECT_FALSE(cached.closeAlert());

    // Only "Don't Save" allows closing at once. "Save" also answers false, but asks the delegate
    // once to save and close, which leaves the closing to it.
    const struct
    {
        const char* button;
        bool mayClose;
        int saves;
    } cases[] = {{"Save", false, 1}, {"Cancel", false, 0}, {"Don't Save", true, 0}};
    for (const auto& entry : cases) {
        // Nothing is edited here; a capture that was never saved brings up the question by itself.
        auto document = freshCapture();
        RecordingDelegate delegate;
        document->setDelegate(&delegate);
        QWidget window;
        window.show();
        std::optional<bool> closing;
        document->canCloseDocument(&window, [&](bool mayClose) { closing = mayClose; });
        // The alert may appear only after the call has returned, so both its existence and its
        // visibility are awaited.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return document->closeAlert() && document->closeAlert()->isVisible(); }, 5000));
        KivraAlert* alert = document->closeAlert();
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_EQ(alert->messageText(), QStringLiteral("Your changes were not saved."));
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("Would you like to save these annotations to Kivra?"));
        QStringList titles;
        for (QPushButton* button : alert->alertButtons())
            titles << button->text();
        // Has to stop the test on a mismatch: an unknown title would give index -1 to at() below.
        ASSERT_EQ(titles, (QStringList{"Save", "Cancel", "Don't Save"}));
        alert->alertButtons().at(titles.indexOf(QString::fromUtf8(entry.button)))->click();
        // The answer may come later than the click, so it is awaited before it is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return closing.has_value(); }, 5000)) << entry.button;
        EXPECT_EQ(*closing, entry.mayClose) << entry.button;
        EXPECT_EQ(delegate.saves, entry.saves) << entry.button;
    }
}

// Exports effects that depend on the picture beneath them, with no window involved, and compares
// single pixels inside and outside each effect.
TEST_F(DocumentTest, ExportPaintsPixelationAndSpotlightsWithoutAWindow)
{
    // Black and white stripes two pixels wide, 1500 × 750 points: pixelation
    // cells of 20 points on a grid centred on the picture.
    QImage stripes(1500, 750, QImage::Format_RGB32);
    // Columns 0 and 1 are black, 2 and 3 white, and so on: x / 2 is even for black and odd for
    // white.
    for (int y = 0; y < 750; ++y)
        for (int x = 0; x < 1500; ++x)
            stripes.setPixel(x, y, (x / 2) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    Document document;
    document.readImage(stripes, QStringLiteral("Stripes"), {}, 0, false, false);
    // Covers x 700 to 800 and y 300 to 400, which are rows 350 to 450 from the top, and so
    // includes the picture's centre at (750, 375). The handle is the one a user would drag while
    // drawing.
    auto pixelate = Graphic::createAtPoint<Pixelate>(QPointF(700, 300), nullptr);
    pixelate->resizeByMovingHandle(pixelate->creationSizingHandle(), QPointF(100, 100), QPointF(800, 400));
    auto spotlight = Graphic::createAtPoint<OverlayRectangle>(QPointF(100, 100), nullptr);
    spotlight->resizeByMovingHandle(spotlight->creationSizingHandle(), QPointF(60, 60), QPointF(160, 160));
    document.insertGraphics({pixelate.release(), spotlight.release()}, {0, 1});

    // The columns compared below, 745 to 754, cross several stripes, so they can only be equal if
    // the cell was filled with one colour.
    const QImage flat = QImage::fromData(document.dataOfType(Export::TypePNG));
    ASSERT_EQ(flat.size(), QSize(1500, 750));
    // Inside the pixelated cell around the centre the stripes are gone.
    for (int x = 745; x < 755; ++x)
        EXPECT_EQ(flat.pixelColor(x, 375), flat.pixelColor(745, 375)) << x;
    // Column 600 is black and 602 white. Both lie outside the spotlight too, but dimming keeps
    // them apart.
    EXPECT_NE(flat.pixelColor(600, 375), flat.pixelColor(602, 375)) << "stripes outside it stay";
    // Outside the spotlight the white stripes are dimmed, inside they are not
    // (y up: the spotlight covers rows 590 to 650 from the top).
    EXPECT_EQ(flat.pixelColor(131, 620), QColor(Qt::white));
    // Column 603 belongs to a white stripe (603 / 2 = 301, odd), so a lower value comes from the
    // dimming; the next check makes sure that it is not painted over in black.
    EXPECT_LT(flat.pixelColor(603, 100).lightness(), 250);
    EXPECT_GT(flat.pixelColor(603, 100).lightness(), 0);
}
