// The launch clean-up of the per-upload temporary folders, on real folders
// whose modification times are set back.
#include "upload/TemporaryUploadFolders.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {
constexpr qint64 Hour = 60 * 60;

// Sets a path's access and modification times (a link itself is left alone
// by utime's target, so links are made after their targets are dated).
void age(const QString& path, const QDateTime& now, qint64 seconds)
{
    // Counted from the caller's now, which is also given to removeEnded, so the ages do not depend
    // on how long the test takes to set up.
    const time_t when = time_t(now.addSecs(-seconds).toSecsSinceEpoch());
    const utimbuf times{when, when};
    // In a helper, a failed ASSERT leaves only the helper; the test that called it goes on,
    // already marked as failed.
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

// The file is closed when the function returns, so the content is written out before age() is
// called. A later flush would renew the modification time.
void writeFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("capture");
}

// One upload folder: "<root>/<uuid>/Image.png", the file and then the
// folder dated back by the ages given.
void makeUploadFolder(const QString& root, const QString& uuid, const QDateTime& now, qint64 fileAge,
                      qint64 folderAge)
{
    // The order matters: creating the file renews the folder's modification time, so the folder
    // can be dated only once the file is in it. Dating the file afterwards does not touch the
    // folder.
    const QString folder = QDir(root).filePath(uuid);
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/Image.png"));
    age(folder + QStringLiteral("/Image.png"), now, fileAge);
    age(folder, now, folderAge);
}
} // namespace

using TemporaryUploadFoldersTest = KivraTest;

TEST_F(TemporaryUploadFoldersTest, RemovesOnlyFoldersOfUploadsThatEndedOverADayAgo)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QString root = tree.filePath(QStringLiteral("uploads"));
    const QString failed = tree.filePath(QStringLiteral("Kivra Failed Uploads"));
    const QString elsewhere = tree.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QDir().mkpath(failed));
    // One moment serves for every age and for both clean-up runs, so the rows an hour either side
    // of a day cannot drift over the limit.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    struct Case
    {
        const char* uuid;
        qint64 fileAge;
        qint64 folderAge;
        bool removed;
        const char* why;
    };
    // The first two rows are the ones to be removed. "file-still-written" has a folder 30 hours
    // old but a file 10 seconds old, so the folder's age alone is not enough. The last four are
    // old in both respects and stay only because their name is in use or found among the failed
    // uploads.
    const Case cases[] = {
        {"old", 30 * Hour, 30 * Hour, true, "ended two days ago"},
        {"just-over-a-day", 25 * Hour, 25 * Hour, true, "ended just over a day ago"},
        {"recent", 2 * Hour, 2 * Hour, false, "younger than a day"},
        {"just-under-a-day", 23 * Hour, 23 * Hour, false, "younger than a day"},
        {"file-still-written", 10, 30 * Hour, false, "its file changed moments ago"},
        {"running", 30 * Hour, 30 * Hour, false, "its upload is running"},
        {"queued-for-retry", 30 * Hour, 30 * Hour, false, "its upload is queued for a retry"},
        {"staged-as-failed", 30 * Hour, 30 * Hour, false, "it is staged as a failed upload"},
        {"staged-as-failed-file", 30 * Hour, 30 * Hour, false,
         "a file of its name lies among the failed uploads"},
    };
    for (const Case& entry : cases)
        makeUploadFolder(root, QString::fromLatin1(entry.uuid), now, entry.fileAge, entry.folderAge);
    // One name is staged as a folder and the other as a plain file, since either must protect the
    // upload folder of that name.
    ASSERT_TRUE(QDir(failed).mkdir(QStringLiteral("staged-as-failed")));
    writeFile(QDir(failed).filePath(QStringLiteral("staged-as-failed-file")));

    // Things the clean-up never made: a plain file, and a link to an old
    // folder elsewhere whose content must survive.
    writeFile(QDir(root).filePath(QStringLiteral("stray.png")));
    age(QDir(root).filePath(QStringLiteral("stray.png")), now, 30 * Hour);
    // With the tree itself as root this makes the folder that elsewhere points to, beside the
    // uploads folder and not in it. Seen through the link, it looks like an upload folder old
    // enough to remove.
    makeUploadFolder(tree.path(), QStringLiteral("elsewhere"), now, 30 * Hour, 30 * Hour);
    ASSERT_TRUE(QFile::link(elsewhere, QDir(root).filePath(QStringLiteral("linked"))));

    const QSet<QString> inUse = {QStringLiteral("running"), QStringLiteral("queued-for-retry")};
    // The count of 2 stands for "old" and "just-over-a-day"; the stray file and the link are not
    // in it.
    EXPECT_EQ(TemporaryUploadFolders::removeEnded(root, failed, inUse, now), 2);

    for (const Case& entry : cases) {
        EXPECT_EQ(QFileInfo::exists(QDir(root).filePath(QString::fromLatin1(entry.uuid))), !entry.removed)
            << entry.uuid << ": " << entry.why;
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("stray.png"))));
    // isSymLink() looks at the link itself, while exists() would follow it to the target. The
    // target's file is checked separately on the next line.
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("linked"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/Image.png")));
    EXPECT_TRUE(QFileInfo::exists(QDir(failed).filePath(QStringLiteral("staged-as-failed"))));

    // A second run finds nothing more to do.
    EXPECT_EQ(TemporaryUploadFolders::removeEnded(root, failed, inUse, now), 0);
}

// Covers an empty root, a relative one and an absolute one that was never created. Each gives 0,
// also with no failed-uploads folder and nothing in use.
TEST_F(TemporaryUploadFoldersTest, AMissingOrRelativeRootRemovesNothing)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(TemporaryUploadFolders::removeEnded(QString(), QString(), {}, now), 0);
    EXPECT_EQ(TemporaryUploadFolders::removeEnded(QStringLiteral("uploads"), QString(), {}, now), 0);
    QTemporaryDir tree;
    EXPECT_EQ(TemporaryUploadFolders::removeEnded(tree.filePath(QStringLiteral("none")), QString(), {}, now),
              0);
}

TEST_F(TemporaryUploadFoldersTest, UploadFoldersLieUnderUploadsInThePrivateTemporaryFolder)
{
    // The folder is the root, one slash and the uuid unchanged.
    const QString folder = TemporaryUploadFolders::folderForUpload(QStringLiteral("0190a1b2-c3d4"));
    EXPECT_EQ(folder, TemporaryUploadFolders::root() + QStringLiteral("/0190a1b2-c3d4"));
    EXPECT_TRUE(TemporaryUploadFolders::root().endsWith(QStringLiteral("/uploads")));
    // A uuid never names a path out of the folder.
    EXPECT_EQ(TemporaryUploadFolders::folderForUpload(QStringLiteral("..")), QString());
    // An empty uuid would otherwise name the root that holds all uploads, just as ".." would name
    // its parent. The result is an empty string in both cases, so callers must be ready for one.
    EXPECT_EQ(TemporaryUploadFolders::folderForUpload(QString()), QString());
}
