// Copies handed over by kivrashare are removed once their upload has ended,
// and those left from earlier runs at start.
#include "upload/UploadPipelineFixture.h"

#include "upload/ShareHandover.h"
#include "upload/VeskPasteboardController.h"

#include <QDir>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Sets both times of the path itself back by whole hours: 25 hours is 90000 seconds before now.
// With AT_SYMLINK_NOFOLLOW a link is dated rather than its target. Call it after the last change
// inside a folder, since adding an entry renews the folder's modification time.
void makeOld(const QString& path, int hours)
{
    const timespec at{::time(nullptr) - hours * 3600, 0};
    const timespec times[2] = {at, at};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}
} // namespace

// Places files in the folder that belongs to the named pasteboard and sends them through
// VeskPasteboardController, then watches the disk for what is left of them.
class ShareHandoverTest : public UploadPipelineFixture
{
protected:
    // A copy inside a share folder of its own, as kivrashare leaves it.
    QString handOver(const QString& share, const QString& relative, int size)
    {
        // An empty share puts the file straight into the hand-over folder, as with "loose.txt";
        // otherwise relative may hold subfolders below the share. The folders are made first
        // because QFile::copy does not create them, and it does not overwrite either, so each path
        // can be handed over once.
        const QString path = handover() + QLatin1Char('/') +
                             (share.isEmpty() ? relative : share + QLatin1Char('/') + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(makeFile(QFileInfo(relative).fileName(), size), path);
        return path;
    }
    static QString handover() { return Pasteboard::named(Pasteboard::kivraPasteboardName)->handoverFolder(); }
    static bool share(const QString& path)
    {
        // The steps are chained so that the pasteboard is handled only after it was cleared and
        // the address written. False means that one of the three failed.
        Pasteboard* named = Pasteboard::named(Pasteboard::kivraPasteboardName);
        return named->clearContents() >= 0 && named->writeUrl(QUrl::fromLocalFile(path)) &&
               VeskPasteboardController::handlePasteboard(named, std::nullopt);
    }
    static bool gone(const QString& path)
    {
        // Keeps the event loop running while it polls, so work that removes the path can proceed,
        // and returns as soon as the path is gone or after five seconds.
        return QTest::qWaitFor([path] { return !QFileInfo::exists(path); }, 5000);
    }
};

TEST_F(ShareHandoverTest, AHandOverIsRemovedOnceItsUploadHasEnded)
{
    // Another share whose upload has not begun stays.
    const QString waiting = handOver("share-waiting", "report.pdf", 100);

    const QString stored = handOver("share-stored", "report.pdf", 300 * 1024);
    // Read before sharing, because the handed-over file is expected to be gone by the time the
    // stored bytes are compared.
    const QByteArray storedBytes = bytesOf(stored);
    ASSERT_TRUE(share(stored));
    VeskUploadRef upload = waitForEnd();
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
    EXPECT_EQ(storedBytesOf(upload->drop()->slug()), storedBytes);
    EXPECT_TRUE(gone(QFileInfo(stored).absolutePath()));

    // Several files: the archive made of them goes up, then the folder goes.
    const QString archive =
        QFileInfo(handOver("share-archive", "Archive 2024-03-05 at 02.07 PM/a.txt", 10)).absolutePath();
    // Both files lie in one inner folder. That inner folder is what gets shared, but the check
    // below expects the whole of "share-archive" around it to disappear.
    handOver("share-archive", "Archive 2024-03-05 at 02.07 PM/b.txt", 20);
    records.clear();
    ASSERT_TRUE(share(archive));
    upload = waitForEnd();
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
    const QStringList entries = zipEntries(storedBytesOf(upload->drop()->slug()));
    // The pattern wants a slash before the name, so the files must sit inside a folder in the
    // archive. An entry for the folder itself does not count towards the 2.
    EXPECT_EQ(entries.filter(QRegularExpression("/(a|b)\\.txt$")).size(), 2)
        << entries.join(' ').toStdString();
    EXPECT_TRUE(gone(QDir(handover()).filePath("share-archive")));

    // An upload that failed keeps its own copy among the failed uploads for a retry.
    const QString failed = handOver("share-failed", "notes.txt", 2000);
    const QByteArray failedBytes = bytesOf(failed);
    // The failure has to be set up before the share, as the share starts the upload that is to
    // meet it.
    failNext("/api/v4/items", 503, QJsonObject{{"message", "failed for the test"}});
    records.clear();
    ASSERT_TRUE(share(failed));
    upload = waitForEnd();
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->state(), VeskUpload::StateFailed);
    // The handed-over copy goes even though the upload failed, so a retry depends on the staged
    // copy holding the same bytes.
    EXPECT_EQ(bytesOf(VeskFailedUploadController::stagedPathForUpload(upload)), failedBytes);
    EXPECT_TRUE(gone(QFileInfo(failed).absolutePath()));

    // A refused one keeps no copy to retry (the sender keeps its own file).
    const QString refused = handOver("share-refused", "large.mov", 3000);
    // A 413 ends in StateFailed just like the 503 above; the difference shows only in whether a
    // staged copy exists.
    failNext("/api/v4/items", 413, QJsonObject{{"message", "File is larger than your plan allows"}});
    records.clear();
    ASSERT_TRUE(share(refused));
    upload = waitForEnd();
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->state(), VeskUpload::StateFailed);
    EXPECT_FALSE(QFileInfo::exists(VeskFailedUploadController::stagedPathForUpload(upload)));
    EXPECT_TRUE(gone(QFileInfo(refused).absolutePath()));

    // Four other shares have ended by now, so removal goes by the share of the upload and not by
    // the whole hand-over folder.
    EXPECT_TRUE(QFileInfo::exists(waiting));
    // Files on the desktop clipboard are the user's own and stay.
    const QString own = makeFile("own.txt", 10);
    Pasteboard::general()->writeUrl(QUrl::fromLocalFile(own));
    records.clear();
    ASSERT_TRUE(VeskPasteboardController::handlePasteboard(Pasteboard::general(), std::nullopt));
    ASSERT_TRUE(waitForEnd());
    // That a file stays cannot be waited for as gone() waits for a removal, so the event loop gets
    // a short while in which a late removal would show.
    QTest::qWait(100);
    EXPECT_TRUE(QFileInfo::exists(own));
}

TEST_F(ShareHandoverTest, HandOversOlderThanADayAreRemovedAndLinksAreNotFollowed)
{
    const QString outside = makeFile("outside.txt", 10);
    const QString oldShare = QFileInfo(handOver("share-old", "a.txt", 10)).absolutePath();
    // The links go in before the folder is dated, since each new entry would make the folder look
    // fresh again. One points to a file and the other to the folder holding that file, so
    // following either would harm "outside.txt".
    ASSERT_TRUE(QFile::link(outside, oldShare + "/link"));
    ASSERT_TRUE(QFile::link(QFileInfo(outside).absolutePath(), oldShare + "/folder-link"));
    const QString newShare = QFileInfo(handOver("share-new", "b.txt", 10)).absolutePath();
    const QString looseOld = handOver("", "loose.txt", 10);
    const QString almostADay = QFileInfo(handOver("share-23h", "c.txt", 10)).absolutePath();
    makeOld(oldShare, 25);
    makeOld(looseOld, 48);
    makeOld(almostADay, 23);

    // The limit is 24 hours back: the 25-hour folder and the 48-hour loose file fall behind it,
    // the 23-hour folder does not. The count of 2 is of entries directly in the hand-over folder,
    // not of the files and links inside them. Only the folder of "share-old" was dated, while its
    // "a.txt" is new, so the folder's own time decides.
    EXPECT_EQ(ShareHandover::removeOlderThan(handover(), QDateTime::currentDateTime().addDays(-1)), 2);
    EXPECT_FALSE(QFileInfo::exists(oldShare));
    EXPECT_FALSE(QFileInfo::exists(looseOld));
    EXPECT_TRUE(QFileInfo::exists(newShare + "/b.txt"));
    EXPECT_TRUE(QFileInfo::exists(almostADay + "/c.txt"));
    EXPECT_EQ(bytesOf(outside).size(), 10);
}

TEST_F(ShareHandoverTest, TheEntryOfAnAddressIsTheShareFolderDirectlyInsideTheHandOverFolder)
{
    const QString folder = handover();
    const QString share = folder + "/share-abc";
    QDir().mkpath(share + "/Archive x/sub");
    // Two addresses in one share, at different depths, give that share once. A loose file is its
    // own entry. "share-abc/../../item.json" starts with the right path but climbs out of the
    // hand-over folder, so it gives nothing, as does the hand-over folder itself.
    const struct
    {
        QList<QUrl> urls;
        QStringList entries;
    } cases[] = {
        {{QUrl::fromLocalFile(share + "/a.txt")}, {share}},
        {{QUrl::fromLocalFile(share + "/Archive x/sub/deep.txt"), QUrl::fromLocalFile(share + "/b.txt")},
         {share}},
        {{QUrl::fromLocalFile(folder + "/loose.txt")}, {folder + "/loose.txt"}},
        {{QUrl::fromLocalFile(share + "/../../item.json")}, {}},
        {{QUrl::fromLocalFile(folder)}, {}},
        {{QUrl::fromLocalFile(TestEnvironment::root() + "/home/a.txt")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urls.first().toString().toStdString());
        EXPECT_EQ(ShareHandover::entriesFor(folder, c.urls), c.entries);
    }
}
