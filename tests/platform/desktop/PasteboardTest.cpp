// The desktop clipboard and the private named store shared with our other processes.
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/PasteboardNamedStore.h"
#include "platform/desktop/PasteboardSelection.h"
#include "support/ShareCommand.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Mixes transparent, opaque and half-transparent pixels at uneven places, so lost alpha, swapped
// colours or a flipped picture would show in a comparison.
QImage sampleImage()
{
    QImage image(8, 5, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(1, 1, qRgba(200, 10, 30, 255));
    image.setPixel(6, 3, qRgba(0, 90, 250, 128));
    return image;
}

// QImage's comparison also looks at the pixel format, and a decoded picture may come back in
// another one than it was written in, so both sides are brought to the same format first.
bool sameImage(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// Uses lstat, so a link is reported as itself and not as its target. If the path does not exist
// the zeroed struct gives 0, which matches none of the modes the tests expect.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Makes missing parent folders, replaces an existing file's content and hands the path back so
// that calls can be nested.
QString writeFile(const QString& path, const QByteArray& bytes = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The base fixture renews the temporary folders, so named stores start empty in each test. The
// general clipboard belongs to the whole process, which is why the tests compare its change count
// with a starting value and not with fixed numbers.
class PasteboardTest : public KivraTest
{
};
} // namespace

TEST_F(PasteboardTest, GeneralPasteboardRoundTripsEachKindOfContent)
{
    Pasteboard* board = Pasteboard::general();
    ASSERT_NE(board, nullptr);
    const QString file = writeFile(TestEnvironment::root() + QStringLiteral("/home/a file.txt"));
    const QUrl fileUrl = QUrl::fromLocalFile(file);
    const QUrl webUrl(QStringLiteral("https://example.test/d/abc?x=1"));

    struct Case
    {
        const char* what;
        QList<PasteboardItem> written;
        QList<PasteboardItem> read;
        QString plainText; // what a text field pastes
    };
    // The plain text follows the content: a web address pastes as itself, a local file as its path
    // without the file scheme, several addresses as one line each. Where a text item goes with the
    // address, as in the last case, that text is pasted in place of the address.
    const QList<Case> cases = {
        {"text",
         {PasteboardItem::fromText(QStringLiteral("héllo\nworld"))},
         {PasteboardItem::fromText(QStringLiteral("héllo\nworld"))},
         QStringLiteral("héllo\nworld")},
        {"web address",
         {PasteboardItem::fromUrl(webUrl)},
         {PasteboardItem::fromUrl(webUrl)},
         webUrl.toString()},
        {"file address", {PasteboardItem::fromUrl(fileUrl)}, {PasteboardItem::fromUrl(fileUrl)}, file},
        {"two files",
         {PasteboardItem::fromUrl(fileUrl), PasteboardItem::fromUrl(webUrl)},
         {PasteboardItem::fromUrl(fileUrl), PasteboardItem::fromUrl(webUrl)},
         file + QLatin1Char('\n') + webUrl.toString()},
        {"address with its own text",
         {PasteboardItem::fromUrl(webUrl), PasteboardItem::fromText(QStringLiteral("a label"))},
         {PasteboardItem::fromUrl(webUrl), PasteboardItem::fromText(QStringLiteral("a label"))},
         QStringLiteral("a label")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = board->changeCount();
        ASSERT_TRUE(board->writeItems(c.written)) << board->errorString().toStdString();
        // One write counts once, however many items it carries.
        EXPECT_EQ(board->changeCount(), before + 1);
        EXPECT_EQ(board->items(), c.read);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.plainText);
    }

    ASSERT_TRUE(board->writeImage(sampleImage()));
    EXPECT_TRUE(sameImage(board->image(), sampleImage()));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // PNG is the form in which other programs can take the picture, and it keeps the alpha
    // channel.
    ASSERT_TRUE(mime->hasFormat(QStringLiteral("image/png")));
    EXPECT_TRUE(sameImage(QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG"), sampleImage()));
}

TEST_F(PasteboardTest, AnEncodedImageIsOfferedAsThoseBytesAndDecodedWhenAsked)
{
    Pasteboard* board = Pasteboard::general();
    // JPEG has no alpha channel, so its case needs a picture without transparency.
    QImage opaque(64, 40, QImage::Format_RGB32);
    opaque.fill(qRgb(30, 160, 90));
    opaque.setPixel(3, 3, qRgb(250, 250, 0));
    const struct
    {
        const char* format;
        QImage picture;
        QString type;
        // False in one case and true in the other, so a flag that is dropped or fixed on the way
        // to the clipboard and back is noticed.
        bool asUploaded;
    } cases[] = {
        {"PNG", sampleImage(), QStringLiteral("image/png"), false},
        {"JPEG", opaque, QStringLiteral("image/jpeg"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(c.picture.save(&buffer, c.format));
        // JPEG is lossy, so later comparisons use what the bytes decode to and not the picture
        // that was encoded.
        const QImage decoded = QImage::fromData(bytes);

        const PasteboardItem item = PasteboardItem::fromEncodedImage(bytes, c.asUploaded);
        ASSERT_TRUE(item.hasImage());
        EXPECT_TRUE(item.hasEncodedImage());
        EXPECT_EQ(item.encodedType(), c.type);
        ASSERT_TRUE(board->writeItems({item})) << board->errorString().toStdString();
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(mime, nullptr);
        EXPECT_EQ(mime->data(c.type), bytes) << "the bytes as they were given";
        // Whatever the bytes, other programs find the picture as PNG.
        EXPECT_TRUE(mime->formats().contains(QStringLiteral("image/png")));
        // In the JPEG case this PNG has to be made from the decoded picture. PNG is lossless, so
        // the pixels must still match exactly.
        EXPECT_TRUE(sameImage(QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG"), decoded));
        EXPECT_TRUE(mime->hasImage());
        EXPECT_TRUE(sameImage(qvariant_cast<QImage>(mime->imageData()), decoded));
        const QList<PasteboardItem> read = board->items();
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read.constFirst().data().value(c.type), bytes);
        EXPECT_EQ(read.constFirst().isEncodedAsUploaded(), c.asUploaded);
        EXPECT_TRUE(sameImage(board->image(), decoded));
    }

    // Bytes that are no PNG or JPEG give no item, and the clipboard is left as it was.
    QByteArray bmp;
    // A complete, readable picture, refused only because of its format.
    QBuffer bmpBuffer(&bmp);
    bmpBuffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(sampleImage().save(&bmpBuffer, "BMP"));
    // Next to empty and plain wrong input there is a bare PNG signature and a bare JPEG start
    // marker: the right first bytes are not enough, the picture has to decode.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a picture"), QByteArray("\x89PNG\r\n\x1a\n"),
                                  QByteArray("\xff\xd8\xff"), bmp}) {
        const PasteboardItem none = PasteboardItem::fromEncodedImage(bad);
        EXPECT_FALSE(none.hasImage());
        EXPECT_TRUE(none.isEmpty());
    }
}

TEST_F(PasteboardTest, GeneralPasteboardOffersCopiedFilesToFileManagers)
{
    const QString file = writeFile(TestEnvironment::root() + QStringLiteral("/home/photo.png"));
    // The web address goes along to show that it is left out of the list for file managers, where
    // only the local file appears after the "copy" line.
    ASSERT_TRUE(Pasteboard::general()->writeUrls(
        {QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.test/"))}));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(mime->data(QStringLiteral("x-special/gnome-copied-files")),
              "copy\n" + QUrl::fromLocalFile(file).toEncoded());
}

TEST_F(PasteboardTest, GeneralChangeCountMovesOnEveryOwnerChange)
{
    Pasteboard* board = Pasteboard::general();
    QSignalSpy changed(board, &Pasteboard::changed);
    const qint64 start = board->changeCount();

    ASSERT_TRUE(board->writeText(QStringLiteral("ours")));
    // Read straight after the write, with no event loop in between, so the count must move within
    // the call.
    EXPECT_EQ(board->changeCount(), start + 1);

    // Someone else copies.
    QGuiApplication::clipboard()->setText(QStringLiteral("theirs"));
    // The count follows changes of the clipboard's content, not just writes made through this
    // object.
    EXPECT_EQ(board->changeCount(), start + 2);
    EXPECT_EQ(board->text(), QStringLiteral("theirs"));

    // Clearing is a change as well, and the call returns the new count.
    EXPECT_EQ(board->clearContents(), start + 3);
    EXPECT_TRUE(board->items().isEmpty());
    // One signal each for the write, the foreign copy and the clear.
    EXPECT_EQ(changed.count(), 3);

    // Nothing to write is a failure and leaves the clipboard alone.
    EXPECT_FALSE(board->writeItems({}));
    // A list that holds only an empty item is treated like an empty list.
    EXPECT_FALSE(board->writeItems({PasteboardItem()}));
    EXPECT_FALSE(board->errorString().isEmpty());
    EXPECT_EQ(board->changeCount(), start + 3);
}

// What the user selected last, in any program: counted apart from the
// clipboard, and never written or cleared by us. (Reading it needs a display
// with a PRIMARY selection; the suite's offscreen one has none.)
TEST_F(PasteboardTest, SelectionIsReadOnlyAndCountedApartFromTheClipboard)
{
    Pasteboard* general = Pasteboard::general();
    PasteboardSelection selection(QClipboard::Selection);
    EXPECT_EQ(selection.name(), QStringLiteral("selection"));
    EXPECT_EQ(general->name(), QStringLiteral("general"));
    const qint64 start = selection.changeCount();

    ASSERT_TRUE(general->writeText(QStringLiteral("copied")));
    EXPECT_EQ(selection.changeCount(), start);
    EXPECT_NE(selection.text(), QStringLiteral("copied"));

    EXPECT_FALSE(selection.writeText(QStringLiteral("ours")));
    EXPECT_EQ(selection.errorString(), QStringLiteral("the selection is read-only"));
    // Real counts are not negative, so -1 can mark the failure.
    EXPECT_EQ(selection.clearContents(), -1);
    EXPECT_EQ(selection.changeCount(), start);
    EXPECT_EQ(general->text(), QStringLiteral("copied"));

    // Runs only on a platform with a selection; elsewhere the checks above are the whole test.
    if (QGuiApplication::clipboard()->supportsSelection()) {
        QGuiApplication::clipboard()->setText(QStringLiteral("picked"), QClipboard::Selection);
        EXPECT_EQ(selection.changeCount(), start + 1);
        EXPECT_EQ(selection.text(), QStringLiteral("picked"));
        EXPECT_EQ(general->text(), QStringLiteral("copied"));
    }
}

TEST_F(PasteboardTest, NamedStoreHoldsOneItemOfEachKind)
{
    Pasteboard* board = Pasteboard::named(Pasteboard::kivraPasteboardName);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->name(), QStringLiteral("KivraPasteboard"));
    // File addresses are accepted only for things inside this folder, so the copies below are made
    // there first.
    const QString handover = board->handoverFolder();
    ASSERT_FALSE(handover.isEmpty()) << board->errorString().toStdString();
    // The space and the non-ASCII letter check that the address survives being encoded into the
    // record and read back.
    const QUrl copy = QUrl::fromLocalFile(writeFile(handover + QStringLiteral("/report ü.pdf")));
    // A folder can be handed over just like a file.
    const QUrl archive = QUrl::fromLocalFile(handover + QStringLiteral("/Archive 2024-03-05 at 02.07 PM"));
    QDir().mkpath(archive.toLocalFile());

    const QList<PasteboardItem> cases = {
        PasteboardItem::fromUrl(copy),
        PasteboardItem::fromUrl(archive),
        PasteboardItem::fromUrl(QUrl(QStringLiteral("https://example.test/page"))),
        PasteboardItem::fromText(QStringLiteral("shared text")),
    };
    for (const PasteboardItem& item : cases) {
        // Emptied before each write, so an item read back cannot be the one left by the previous
        // round.
        ASSERT_GE(board->clearContents(), 0);
        EXPECT_TRUE(board->items().isEmpty());
        ASSERT_TRUE(board->writeItems({item})) << board->errorString().toStdString();
        EXPECT_EQ(board->items(), QList<PasteboardItem>{item});
    }
    ASSERT_TRUE(board->writeImage(sampleImage()));
    EXPECT_TRUE(sameImage(board->image(), sampleImage()));
    ASSERT_TRUE(board->writeText(QStringLiteral("after the image")));
    // The image lies in a file of its own in the store's folder, one level above the handover
    // folder. Writing another kind of item has to remove it, or old picture data would stay
    // behind.
    EXPECT_FALSE(QFile::exists(QFileInfo(handover).absolutePath() + QStringLiteral("/item.png")));

    // Another process sees the same item and count.
    PasteboardNamedStore other(QStringLiteral("KivraPasteboard"));
    // A second object shares nothing with the first but the files on disk, so it sees what another
    // process would.
    EXPECT_EQ(other.changeCount(), board->changeCount());
    EXPECT_EQ(other.text(), QStringLiteral("after the image"));

    // Unlike the general clipboard, this store takes one item per write. Two are refused as a
    // whole, and the item already there stays.
    EXPECT_FALSE(board->writeItems(
        {PasteboardItem::fromText(QStringLiteral("a")), PasteboardItem::fromText(QStringLiteral("b"))}));
    EXPECT_EQ(board->text(), QStringLiteral("after the image"));
}

TEST_F(PasteboardTest, NamedStoreChangeCountIsKeptWithTheItem)
{
    PasteboardNamedStore board(QStringLiteral("Counted"));
    EXPECT_EQ(board.changeCount(), 0);
    EXPECT_EQ(board.clearContents(), 1);
    ASSERT_TRUE(board.writeText(QStringLiteral("x")));
    EXPECT_EQ(board.changeCount(), 2);
    // A separate object with the same name raises the count from 2 to 3, and the first object sees
    // it at once: the count has to be read from the store each time, not remembered. A store with
    // another name counts for itself from 0.
    EXPECT_EQ(PasteboardNamedStore(QStringLiteral("Counted")).clearContents(), 3);
    EXPECT_EQ(board.changeCount(), 3);
    EXPECT_EQ(PasteboardNamedStore(QStringLiteral("Other")).changeCount(), 0);
}

TEST_F(PasteboardTest, NamedStoreTakesFilesOnlyFromItsHandoverFolder)
{
    PasteboardNamedStore board(QStringLiteral("KivraPasteboard"));
    const QString handover = board.handoverFolder();
    const QString outside = writeFile(TestEnvironment::root() + QStringLiteral("/home/secret.txt"));
    // Both links lie inside the handover folder and lead out of it, so comparing the start of the
    // path would let them through. The check has to follow links, in the last part of the path and
    // in the folders before it.
    ASSERT_TRUE(QFile::link(outside, handover + QStringLiteral("/innocent.txt")));
    ASSERT_TRUE(
        QFile::link(TestEnvironment::root() + QStringLiteral("/home"), handover + QStringLiteral("/dir")));
    ASSERT_TRUE(board.writeText(QStringLiteral("kept")));

    const QStringList refused = {
        outside,
        handover,                                     // the folder itself
        handover + QStringLiteral("/../item.json"),   // climbs out
        handover + QStringLiteral("/innocent.txt"),   // link to a file outside
        handover + QStringLiteral("/dir/secret.txt"), // through a linked folder
        handover + QStringLiteral("/missing.txt"),
    };
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(board.writeUrl(QUrl::fromLocalFile(path)));
        EXPECT_FALSE(board.errorString().isEmpty());
        // A refusal must leave the earlier item in place.
        EXPECT_EQ(board.text(), QStringLiteral("kept"));
    }
    // Web addresses need no file behind them, but the scheme still counts: https is accepted by
    // this store and ftp is not.
    EXPECT_FALSE(board.writeUrl(QUrl(QStringLiteral("ftp://example.test/x"))));

    // A record written by hand is checked again when read.
    QFile record(board.folder() + QStringLiteral("/item.json"));
    // Goes round writeUrl() and its checks by putting an outside file's address straight into the
    // record.
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(R"({"changeCount": 9, "kind": "url", "url": ")" + QUrl::fromLocalFile(outside).toEncoded() +
                 "\"}");
    record.close();
    // The count in the record is taken as it stands while the item is dropped, so a bad item does
    // not set the count back.
    EXPECT_EQ(board.changeCount(), 9);
    EXPECT_TRUE(board.items().isEmpty());
}

TEST_F(PasteboardTest, NamedStoreFolderIsPrivate)
{
    PasteboardNamedStore board(QStringLiteral("KivraPasteboard"));
    const QString folder = board.folder();
    ASSERT_FALSE(folder.isEmpty());
    const QString base = QFileInfo(folder).absolutePath();
    // Owner-only access holds for the whole chain: the parent of the store, the store and its
    // handover folder.
    EXPECT_EQ(modeOf(base), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(board.handoverFolder()), 0700u);

    // A loosened mode is put back.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The mode is set right in the course of a normal write, with no separate repair call.
    ASSERT_TRUE(board.writeText(QStringLiteral("x")));
    EXPECT_EQ(modeOf(folder), 0700u);

    // A folder replaced by a link is refused, and nothing is written through it.
    const QString elsewhere = TestEnvironment::root() + QStringLiteral("/home/elsewhere");
    QDir().mkpath(elsewhere);
    // The real folder has to go first, since a link cannot be made where something already exists.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_TRUE(board.folder().isEmpty());
    EXPECT_FALSE(board.writeText(QStringLiteral("y")));
    EXPECT_EQ(board.clearContents(), -1);
    // Hidden entries are listed too, so a temporary file with a leading dot would also be found.
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Removes the link itself and not the folder it points to, which frees the path for the part
    // below.
    QFile::remove(folder);

    // A folder of another user is refused (needs the rights to give it away).
    if (::getuid() == 0) {
        // Asking for the folder makes it anew, now that the link is gone; there must be a real one
        // before its owner can be changed.
        ASSERT_FALSE(board.folder().isEmpty());
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        EXPECT_TRUE(board.folder().isEmpty());
        EXPECT_FALSE(board.writeText(QStringLiteral("z")));
    }
}

TEST_F(PasteboardTest, NamedStoreRefusesNamesThatAreNotPlainFileNames)
{
    // The name becomes part of a path, so an empty name, a parent step, a leading dot, a slash and
    // a space are each refused. Underscore, hyphen, digits and a dot further in are allowed, as
    // the last check shows.
    for (const QString& name : {QString(), QStringLiteral(".."), QStringLiteral(".hidden"),
                                QStringLiteral("a/b"), QStringLiteral("a b")}) {
        SCOPED_TRACE(name.toStdString());
        PasteboardNamedStore board(name);
        EXPECT_TRUE(board.folder().isEmpty());
        EXPECT_FALSE(board.writeText(QStringLiteral("x")));
    }
    EXPECT_TRUE(PasteboardNamedStore::isValidName(QStringLiteral("Kivra_Paste-board.2")));
}

TEST_F(PasteboardTest, NamedStoreHandsAnItemToAnotherProcess)
{
    Pasteboard* board = Pasteboard::named(Pasteboard::kivraPasteboardName);
    ASSERT_TRUE(board->writeText(QStringLiteral("older")));
    const qint64 before = board->changeCount();

    // kivrashare writes the store from its own process.
    const QString shared =
        writeFile(TestEnvironment::root() + QStringLiteral("/home/Shared file.txt"), "shared bytes");
    const ShareCommand::Result result = ShareCommand().run({shared});
    ASSERT_EQ(result.status, 0) << result.errorOutput.toStdString();

    // The run moves the count by two; in this store a clear and a write each count as one.
    EXPECT_EQ(board->changeCount(), before + 2);
    const QList<QUrl> urls = board->urls();
    ASSERT_EQ(urls.size(), 1);
    const QFileInfo copy(urls.first().toLocalFile());
    EXPECT_EQ(copy.fileName(), QStringLiteral("Shared file.txt"));
    // The copy lies one folder deeper than the handover folder itself, in a folder between the
    // two, and keeps its original file name.
    EXPECT_EQ(QFileInfo(copy.absolutePath()).absolutePath(), board->handoverFolder());
    QFile file(copy.absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes are read through the address in the store, which shows that the copy is complete
    // and readable from this process.
    EXPECT_EQ(file.readAll(), "shared bytes");
}
