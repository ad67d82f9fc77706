// kivrashare, run as the file manager or a terminal runs it, against the real
// named pasteboard; a stand-in kivra beside it writes down what it was asked.
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/PasteboardNamedStore.h"
#include "support/ShareCommand.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Creates the parent folders first, so tests can name nested paths directly, and hands the path
// back for use as an argument.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened yields a marker and not an empty array, so a missing copy is
    // not mistaken for an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Bytes of every value, so a copy that changes any of them shows.
QByteArray binaryBytes(int size)
{
    // The array starts uninitialized because the loop writes each byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // As 7 is odd, i * 7 runs through all 256 values in each block of 256 bytes, and i / 256
    // shifts the next block by one. Byte 0 is 0 and byte 256 is 1 (1792 + 1, cut to 8 bits), so
    // swapped or repeated neighbouring blocks show. The pattern starts over after 65536 bytes.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

// m_share runs the command and m_board looks at the pasteboard from the test's side, so the tests
// judge what another program would find there. Sources are written below home(), while copies are
// expected below handover().
class ShareViewControllerTest : public KivraTest
{
protected:
    QString home() const { return TestEnvironment::root() + QStringLiteral("/home"); }
    QString handover() const { return m_board.handoverFolder(); }
    // The one file address on the pasteboard, or an empty text.
    QString handedOverPath() const
    {
        // Several addresses also give an empty text, so a test that expects one item fails if more
        // were written. An address that is not a local file ends up empty as well.
        const QList<QUrl> urls = m_board.urls();
        return urls.size() == 1 ? urls.first().toLocalFile() : QString();
    }
    // The share folders in the hand-over folder.
    QStringList shareFolders() const
    {
        // Counting these folders shows both that separate shares do not mix and that a refused one
        // leaves nothing behind.
        return QDir(handover()).entryList({QStringLiteral("share-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    PasteboardNamedStore m_board{Pasteboard::kivraPasteboardName};
    ShareCommand m_share;
};

const QString uploadAddress = QStringLiteral("orvane://uploadFromPasteboard");
} // namespace

TEST_F(ShareViewControllerTest, OneFileIsCopiedIntoAFolderOfItsOwnAndKivraIsOpened)
{
    // 3 MiB and 17 bytes, 3145745 in all, leave a short rest after any power-of-two buffer larger
    // than 1 byte, so a copy that drops its tail is caught.
    const QByteArray first = binaryBytes(3 * 1024 * 1024 + 17);
    // The space, the umlaut and the # all need escaping in a file address. An unescaped # would
    // begin a fragment and cut the name short.
    const QString source = writeFile(home() + QStringLiteral("/Documents/report ü #1.bin"), first);

    const ShareCommand::Result result = m_share.run({source});
    EXPECT_EQ(result.status, 0) << result.errorOutput.toStdString();
    EXPECT_TRUE(result.errorOutput.isEmpty()) << "a hand-over that works is silent";
    EXPECT_EQ(result.opened, QStringList{uploadAddress});
    // Ends 1.5 s after opening Kivra, waiting for nothing else.
    EXPECT_GE(result.elapsedMs, 1400);
    EXPECT_LT(result.elapsedMs, 4000);

    const QString copy = handedOverPath();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("report ü #1.bin"));
    // Two levels up from the copy is the hand-over folder: the file sits in a folder made for this
    // share, which lets it keep its own name.
    EXPECT_EQ(QFileInfo(QFileInfo(copy).absolutePath()).absolutePath(), handover());
    EXPECT_EQ(readFile(copy), first);

    // A second share of another file of the same name, as a file address,
    // leaves the first copy alone (its upload may still be reading it).
    const QByteArray second = "the second file";
    writeFile(home() + QStringLiteral("/Other/report ü #1.bin"), second);
    // Passed fully encoded, the name reads report%20%C3%BC%20%231.bin, and the command has to
    // decode it before it looks for the file.
    const ShareCommand::Result again =
        m_share.run({QUrl::fromLocalFile(home() + QStringLiteral("/Other/report ü #1.bin"))
                         .toString(QUrl::FullyEncoded)});
    EXPECT_EQ(again.status, 0) << again.errorOutput.toStdString();
    const QString secondCopy = handedOverPath();
    EXPECT_NE(QFileInfo(secondCopy).absolutePath(), QFileInfo(copy).absolutePath());
    EXPECT_EQ(QFileInfo(secondCopy).fileName(), QStringLiteral("report ü #1.bin"));
    EXPECT_EQ(readFile(secondCopy), second);
    // The first copy is read again after the second share, since a shared target folder would have
    // let the equal name overwrite it.
    EXPECT_EQ(readFile(copy), first);
    EXPECT_EQ(shareFolders().size(), 2);
}

// The runtime folder is a tmpfs on most systems, the home folder is not: the
// kernel cannot copy a range between two file systems and the copy takes
// another way. Both end with the same bytes.
TEST_F(ShareViewControllerTest, AFileIsCopiedWholeIntoARuntimeFolderOnAnotherFileSystem)
{
    struct stat shm
    {
    }, root{};
    // Different device numbers mean different file systems. Where both paths lie on the same one,
    // the case cannot be produced and the test is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(home()).constData(), &root) != 0 ||
        shm.st_dev == root.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    QTemporaryDir runtime(QStringLiteral("/dev/shm/kivra-share-test-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    // The XDG Base Directory rules ask for a runtime folder that its owner alone can access.
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // m_board was built before the variable changed, so a second store is made now to look at the
    // pasteboard under the new runtime folder.
    const PasteboardNamedStore board(Pasteboard::kivraPasteboardName);

    const QByteArray bytes = binaryBytes(5 * 1024 * 1024 + 3);
    const QString source = writeFile(home() + QStringLiteral("/Documents/across.bin"), bytes);
    const ShareCommand::Result result = m_share.run({source});
    const QList<QUrl> urls = board.urls();
    // The variable is put back before the first ASSERT, which would leave the function early on
    // failure and pass the altered environment on to later tests.
    qputenv("XDG_RUNTIME_DIR", saved);

    EXPECT_EQ(result.status, 0) << result.errorOutput.toStdString();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_TRUE(urls.first().toLocalFile().startsWith(runtime.path() + QLatin1Char('/')));
    // The copy is read while `runtime` is still in scope; its destructor deletes the folder with
    // the copy inside.
    EXPECT_EQ(readFile(urls.first().toLocalFile()), bytes);
}

// The folder holds one of each kind that needs its own treatment: nested files, a link that works,
// a link that leads nowhere, and a pipe.
TEST_F(ShareViewControllerTest, AFolderIsCopiedWholeWithItsLinksAsLinks)
{
    const QString folder = home() + QStringLiteral("/Project");
    writeFile(folder + QStringLiteral("/a.txt"), "a");
    writeFile(folder + QStringLiteral("/deep/er/b.bin"), binaryBytes(5000));
    // The link text is relative, so a copied link resolves inside the copy. The check below
    // expects a target under `copy`, which an absolute link back to the source would miss.
    ASSERT_TRUE(QFile::link(QStringLiteral("deep/er/b.bin"), folder + QStringLiteral("/link-to-b")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere"), folder + QStringLiteral("/dangling")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600), 0);

    const ShareCommand::Result result = m_share.run({folder});
    EXPECT_EQ(result.status, 0) << result.errorOutput.toStdString();
    const QString copy = handedOverPath();
    ASSERT_EQ(QFileInfo(copy).fileName(), QStringLiteral("Project"));
    EXPECT_EQ(readFile(copy + QStringLiteral("/a.txt")), "a");
    EXPECT_EQ(readFile(copy + QStringLiteral("/deep/er/b.bin")), binaryBytes(5000));
    EXPECT_EQ(QFileInfo(copy + QStringLiteral("/link-to-b")).symLinkTarget(),
              copy + QStringLiteral("/deep/er/b.bin"));
    // Asks for the link itself, because exists() follows links and would be false for this one
    // even when it was copied.
    EXPECT_TRUE(QFileInfo(copy + QStringLiteral("/dangling")).isSymLink());
    // A pipe has no bytes to hand over (and reading it would never end).
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/pipe")));
}

// Three of the four arguments can be read. The missing one is named in the error output, but it
// changes neither the exit status nor the opening of Kivra.
TEST_F(ShareViewControllerTest, SeveralFilesGoIntoOneArchiveFolderAndOneThatFailsIsLeftOut)
{
    const QString a = writeFile(home() + QStringLiteral("/a.txt"), "first");
    // b.png comes from a subfolder of home and is expected at the top of the archive: the names
    // are kept, their source folders are not.
    const QString b = writeFile(home() + QStringLiteral("/sub/b.png"), binaryBytes(70000));
    const QString folder = home() + QStringLiteral("/Photos");
    writeFile(folder + QStringLiteral("/c.jpg"), "c");
    const QString missing = home() + QStringLiteral("/gone.txt");

    // Taken before the run, so the name may match either this minute or the one after it. With
    // 14:07 before and 14:08 after, both 02.07 and 02.08 are accepted.
    const QDateTime before = QDateTime::currentDateTime();
    const ShareCommand::Result result = m_share.run({a, b, missing, folder});
    EXPECT_EQ(result.status, 0) << result.errorOutput.toStdString();
    EXPECT_TRUE(result.errorOutput.contains(QStringLiteral("Error: cannot read ") + missing))
        << result.errorOutput.toStdString();
    EXPECT_EQ(result.opened, QStringList{uploadAddress});

    const QString archive = handedOverPath();
    const QString name = QFileInfo(archive).fileName();
    // "Archive 2024-03-05 at 02.07 PM" in the user's locale (the minute may
    // have turned during the run).
    QStringList expected;
    for (const QDateTime& at : {before, QDateTime::currentDateTime()})
        expected << QStringLiteral("Archive ") +
                        QLocale::system().toString(at, QStringLiteral("yyyy-MM-dd 'at' hh.mm AP"));
    EXPECT_TRUE(expected.contains(name)) << name.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Archive \\d{4}-\\d\\d-\\d\\d at (0\\d|1[0-2])\\.\\d\\d \\S+$"))
            .match(name)
            .hasMatch())
        << name.toStdString();
    // The exact list also shows that the missing file left no empty entry behind. Sorting by name
    // puts the capital P ahead of the small letters.
    EXPECT_EQ(QDir(archive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("Photos"), QStringLiteral("a.txt"), QStringLiteral("b.png")}));
    EXPECT_EQ(readFile(archive + QStringLiteral("/b.png")), binaryBytes(70000));
    EXPECT_EQ(readFile(archive + QStringLiteral("/Photos/c.jpg")), "c");

    // Several files again within the same minute: a folder of the same name,
    // elsewhere; the first stays whole.
    const ShareCommand::Result again = m_share.run({a, b});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(handedOverPath(), archive);
    // Still three entries: had the second share gone into the same folder, its files would have
    // met those of the first.
    EXPECT_EQ(QDir(archive).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
}

// Covers two mixed forms: a file followed by a web address, where the address is dropped, and a
// text option followed by a file, where the text wins.
TEST_F(ShareViewControllerTest, ArgumentsThatAreNotAllFilesCountOnlyTheFirst)
{
    const QString file = writeFile(home() + QStringLiteral("/only.txt"), "only");
    const ShareCommand::Result result = m_share.run({file, QStringLiteral("https://example.test/")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(QFileInfo(handedOverPath()).fileName(), QStringLiteral("only.txt"));

    const ShareCommand::Result text =
        m_share.run({QStringLiteral("--text"), QStringLiteral("hello there"), file});
    EXPECT_EQ(text.status, 0);
    // Text goes onto the pasteboard as text, and the file named after it is not handed over.
    EXPECT_EQ(m_board.text(), QStringLiteral("hello there"));
    EXPECT_EQ(text.opened, QStringList{uploadAddress});
}

TEST_F(ShareViewControllerTest, AnImageOnStandardInputIsKeptByItsContent)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString name; // empty: refused
    };
    // Only the opening bytes are those of a real image; the rest is the test pattern, which no
    // decoder would accept. The command must therefore tell the type from the signature and pass
    // the data on as it came.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + binaryBytes(3 * 1024 * 1024);
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4) + binaryBytes(1000);
    // The refused inputs come close in different ways: no bytes, text that begins like a GIF, and
    // two bytes of the eight-byte PNG signature, which must not be read past its end.
    const QList<Case> cases = {
        {"png", png, QStringLiteral("Image.png")},
        {"jpeg", jpeg, QStringLiteral("Image.jpg")},
        {"nothing", QByteArray(), QString()},
        {"a text", QByteArray("GIF89a is not handed over"), QString()},
        {"a short start", QByteArray("\x89P", 2), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts with a text on the pasteboard, so finding it empty after a refusal
        // shows that this run cleared it.
        ASSERT_TRUE(m_board.writeText(QStringLiteral("before")));
        const ShareCommand::Result result = m_share.run({QStringLiteral("--image")}, c.bytes);
        if (c.name.isEmpty()) {
            EXPECT_EQ(result.status, 1);
            EXPECT_TRUE(result.errorOutput.contains(QStringLiteral("Error: ")))
                << result.errorOutput.toStdString();
            EXPECT_TRUE(result.opened.isEmpty());
            // As with an image that did not load: the pasteboard is cleared.
            EXPECT_TRUE(m_board.items().isEmpty());
            continue;
        }
        EXPECT_EQ(result.status, 0) << result.errorOutput.toStdString();
        EXPECT_EQ(result.opened, QStringList{uploadAddress});
        EXPECT_EQ(QFileInfo(handedOverPath()).fileName(), c.name);
        // The full 3 MiB are compared, so a stream cut short or encoded anew would be seen.
        EXPECT_EQ(readFile(handedOverPath()), c.bytes);
    }
}

TEST_F(ShareViewControllerTest, ALinkGoesInsideTheBookmarkAddressAndThePasteboardIsLeftAlone)
{
    ASSERT_TRUE(m_board.writeText(QStringLiteral("kept")));
    // The change count would give away even a write of the same text, which comparing the text
    // alone would miss.
    const qint64 count = m_board.changeCount();
    const QString link = QStringLiteral("https://example.test/a b/ä?q=1&r=%20x#frag");
    // The link becomes a value inside another address: the space turns into %20, ä into %C3%A4, ?
    // into %3F and # into %23. The %20 already in it becomes %2520, so decoding once gives back
    // the original link. The = and & are left as they are.
    const QString expected =
        QStringLiteral("orvane://createBookmark?url=https://example.test/a%20b/%C3%A4%3Fq=1&r=%2520x%23frag");

    const ShareCommand::Result result = m_share.run({link});
    // The link counts as handled although it is not uploaded: the status is 0, and the explanation
    // goes to the error output.
    EXPECT_EQ(result.status, 0) << result.errorOutput.toStdString();
    EXPECT_EQ(result.opened, QStringList{expected});
    EXPECT_EQ(result.errorOutput.trimmed(),
              QStringLiteral("Kivra does not upload web links; the link was not shared."));
    EXPECT_GE(result.elapsedMs, 1400);
    EXPECT_EQ(m_board.changeCount(), count);
    EXPECT_EQ(m_board.text(), QStringLiteral("kept"));
    EXPECT_TRUE(shareFolders().isEmpty());
}

// Each case ends with status 1 and a message, opens nothing and leaves no share folder. Unlike a
// refused image, these inputs must not clear the pasteboard either.
TEST_F(ShareViewControllerTest, BadInputIsRefusedAndThePasteboardIsLeftAlone)
{
    const QString unreadable = writeFile(home() + QStringLiteral("/locked.txt"), "secret");
    ::chmod(QFile::encodeName(unreadable).constData(), 0);
    const QString unsupported = QStringLiteral("Unsupported file type. Please contact Kivra.\n\n");
    struct Case
    {
        QStringList arguments;
        QString message;
    };
    // The last entry names two files that are both missing. With nothing left to share the run
    // fails, whereas one missing file among readable ones is merely left out.
    QList<Case> cases = {
        {{}, unsupported},
        {{QStringLiteral("--text"), QString()}, unsupported},
        {{QStringLiteral("--text")}, unsupported},
        {{QStringLiteral("ftp://example.test/file")},
         unsupported + QStringLiteral("ftp://example.test/file")},
        {{QStringLiteral("mailto:someone@example.test")}, unsupported + QStringLiteral("mailto:")},
        {{QStringLiteral("https://")}, unsupported},
        {{QStringLiteral("--unknown")}, unsupported},
        {{home() + QStringLiteral("/vanished.txt")}, QStringLiteral("Error: ")},
        {{QStringLiteral("file:///nowhere/at/all.txt")}, QStringLiteral("Error: ")},
        {{home() + QStringLiteral("/a"), home() + QStringLiteral("/b")}, QStringLiteral("Error: ")},
    };
    // The owner of everything can read it anyway.
    if (::geteuid() != 0)
        cases.append({{unreadable}, QStringLiteral("Error: cannot read ") + unreadable});

    ASSERT_TRUE(m_board.writeText(QStringLiteral("kept")));
    // Taken once before the loop: no case may write, so the same count has to hold after each of
    // them.
    const qint64 count = m_board.changeCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ShareCommand::Result result = m_share.run(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.errorOutput.contains(c.message)) << result.errorOutput.toStdString();
        // An unsupported type must also show 3328 in its output; the read errors are not checked
        // for it.
        if (c.message == unsupported || c.message.startsWith(unsupported)) {
            EXPECT_TRUE(result.errorOutput.contains(QStringLiteral("3328")))
                << result.errorOutput.toStdString();
        }
        EXPECT_TRUE(result.opened.isEmpty());
        // A refusal has to end before the 1.5 s wait that follows opening Kivra.
        EXPECT_LT(result.elapsedMs, 1400);
        EXPECT_EQ(m_board.changeCount(), count);
        EXPECT_EQ(m_board.text(), QStringLiteral("kept"));
        EXPECT_TRUE(shareFolders().isEmpty());
    }
}
