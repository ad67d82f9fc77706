// Where an editor's exports go, what counts as one, and when they are removed.
#include "annotate/export/ExportFiles.h"
#include "annotate/canvas/Document.h"
#include "annotate/export/Export.h"
#include "annotate/graphics/Image.h"
#include "foundation/VeskPath.h"
#include "platform/desktop/Pasteboard.h"
#include "support/TestEnvironment.h"
#include "upload/TemporaryUploadFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Gives each test a temporary folder of its own and makes VeskPath hand it out as the platform's,
// so exports land where the test can inspect them and vanish with the fixture.
class ExportFilesTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_TRUE(m_temporary.isValid());
        const QString path = m_temporary.path() + '/';
        VeskPath::setPlatformTemporaryDirectoryProviderForTesting([path] { return path; });
    }
    void TearDown() override
    {
        // The folder is deleted with the fixture, so the provider must not outlive it and send
        // later tests to a missing path.
        VeskPath::setPlatformTemporaryDirectoryProviderForTesting({});
        KivraTest::TearDown();
    }
    QString temporary() const { return m_temporary.path(); }

    // Exports a small picture through a document's real export settings and returns the URL of the
    // file. The document and the URL are locals, so this relies on the completion being called
    // before writeForExportSignalwith returns; with no file reported, the URL stays empty.
    static QUrl written(const QString& name)
    {
        Document document;
        QImage picture(60, 40, QImage::Format_ARGB32);
        picture.fill(Qt::darkGreen);
        document.setImage(std::make_unique<Image>(picture));
        document.exportSettings().setDocument(&document);
        document.exportSettings().setFilenameWithoutExtension(name);
        document.exportSettings().setFileType(Export::TypePNG);
        QUrl url;
        document.exportSettings().writeForExportSignalwith(
            [&url](const QUrl& file, const std::optional<PlatformError>&) { url = file; });
        return url;
    }

private:
    QTemporaryDir m_temporary;
};

} // namespace

TEST_F(ExportFilesTest, EveryExportHasAPrivateFolderThatNoNameLeaves)
{
    // Each slash becomes a dash and the dots stay: without separators "../../escape" is one plain
    // file name, "..-..-escape.png".
    const struct
    {
        QString name;
        QString file;
    } cases[] = {
        {QStringLiteral("Shot"), QStringLiteral("Shot.png")},
        {QStringLiteral("../../escape"), QStringLiteral("..-..-escape.png")},
        {QStringLiteral("a/b"), QStringLiteral("a-b.png")},
    };
    QSet<QString> folders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QUrl url = written(c.name);
        ASSERT_TRUE(url.isLocalFile());
        const QFileInfo file(url.toLocalFile());
        EXPECT_EQ(file.fileName(), c.file);
        EXPECT_TRUE(file.isFile());
        // An export lies exactly two levels below the root: its own folder, then the file.
        EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(),
                  QFileInfo(ExportFiles::root()).absoluteFilePath());
        // The keyword is needed because the function stat hides the type of the same name.
        struct stat status
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(file.absolutePath()).constData(), &status), 0);
        // The mask keeps the permission bits only; 0700 gives access to the owner and nobody else.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_TRUE(ExportFiles::isExport(url));
        folders.insert(file.absolutePath());
    }
    // A set drops duplicates, so three entries mean that no two exports shared a folder.
    EXPECT_EQ(folders.size(), 3);
    // Names that are no file name at all.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral("..")})
        EXPECT_EQ(ExportFiles::safeFileName(name), QStringLiteral("Untitled")) << name.toStdString();
}

TEST_F(ExportFilesTest, OnlyExportsAreRemovedAndNothingBesideThem)
{
    const QUrl exported = written(QStringLiteral("Shot"));
    ASSERT_TRUE(ExportFiles::isExport(exported));
    // Files that are no exports: the temporary folder itself, the exports
    // folder, a path climbing out of an export folder, another program's file.
    const QString outsider = temporary() + QStringLiteral("/keep.png");
    // Creates an empty file, closed again when the temporary QFile is destroyed, so that the
    // existence checks below have something to lose.
    QFile(outsider).open(QIODevice::WriteOnly);
    const QString exportFolder = QFileInfo(exported.toLocalFile()).absolutePath();
    // The third path begins with a real export folder but climbs to the root and then to its
    // parent, so comparing the start of the text would not be enough to reject it. The second lies
    // in the root without a folder of its own.
    const QUrl others[] = {
        QUrl::fromLocalFile(outsider),
        QUrl::fromLocalFile(ExportFiles::root() + QStringLiteral("/loose.png")),
        QUrl::fromLocalFile(exportFolder + QStringLiteral("/../../keep.png")),
        QUrl(QStringLiteral("https://example.com/Shot.png")),
    };
    for (const QUrl& other : others) {
        SCOPED_TRACE(other.toString().toStdString());
        EXPECT_FALSE(ExportFiles::isExport(other));
        // Removing must apply the same test by itself: it is called here although isExport has
        // just said no, and both files have to survive every round.
        ExportFiles::remove(other);
        EXPECT_TRUE(QFileInfo::exists(outsider));
        EXPECT_TRUE(QFileInfo::exists(exported.toLocalFile()));
    }
    ExportFiles::remove(exported);
    // The private folder goes together with its file, while the root stays for other exports.
    EXPECT_FALSE(QFileInfo::exists(exportFolder));
    EXPECT_TRUE(QFileInfo::exists(ExportFiles::root()));
    EXPECT_TRUE(QFileInfo::exists(outsider));
}

TEST_F(ExportFilesTest, TheLaunchCleanUpTakesOnlyExportsOverADayOld)
{
    // Taken once and handed to the clean-up, so the ages do not depend on how long the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUrl fresh = written(QStringLiteral("Fresh"));
    const QUrl stale = written(QStringLiteral("Stale"));
    const QUrl touched = written(QStringLiteral("Touched"));
    // Files and folders alike.
    const auto age = [](const QString& path, const QDateTime& when) {
        const timespec at{when.toSecsSinceEpoch(), 0};
        // The two entries are the access and the modification time.
        const timespec times[2] = {at, at};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
            << path.toStdString();
    };
    const auto folderOf = [](const QUrl& url) { return QFileInfo(url.toLocalFile()).absolutePath(); };
    // A minute beyond the limit, so that rounding to whole seconds cannot matter.
    const QDateTime old = now.addSecs(-TemporaryUploadFolders::MaximumAgeSeconds - 60);
    // Ages are set only after writing, since creating a file in a folder renews the folder's
    // modification time.
    age(stale.toLocalFile(), old);
    age(folderOf(stale), old);
    // An old folder whose file is still young stays.
    age(folderOf(touched), old);
    // The launch runs the upload folders' clean-up on the exports.
    EXPECT_EQ(TemporaryUploadFolders::removeEnded(ExportFiles::root(), QString(), {}, now), 1);
    EXPECT_TRUE(QFileInfo::exists(fresh.toLocalFile()));
    // The count of one above is this folder, which goes as a whole.
    EXPECT_FALSE(QFileInfo::exists(folderOf(stale)));
    // The folder's age alone does not decide: a young file inside keeps both.
    EXPECT_TRUE(QFileInfo::exists(touched.toLocalFile()));
}

TEST_F(ExportFilesTest, ACopiedExportStaysWhileTheClipboardOffersIt)
{
    const QUrl exported = written(QStringLiteral("Copied"));
    Pasteboard* clipboard = Pasteboard::general();
    ASSERT_TRUE(clipboard->writeUrls({exported}));
    ExportFiles::removeWhenClipboardLetsGo(exported);
    // Lets the event loop run, so that a removal that was merely delayed would show.
    QTest::qWait(100);
    EXPECT_TRUE(QFileInfo::exists(exported.toLocalFile()));
    // Replacing the clipboard's content withdraws the URL, and that is what triggers the removal;
    // it may arrive through the event loop, hence the wait.
    clipboard->writeText(QStringLiteral("next"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(exported.toLocalFile()); }, 10000));

    // Not on the clipboard (any more): it goes at once.
    const QUrl other = written(QStringLiteral("Other"));
    ExportFiles::removeWhenClipboardLetsGo(other);
    // Checked without a wait: with the URL not on offer, the file must be gone when the call
    // returns.
    EXPECT_FALSE(QFileInfo::exists(other.toLocalFile()));
}
