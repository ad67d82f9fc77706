/*
 * Drives the save-to-disk controller against real files under the test root, and checks both what
 * is written and what must stay untouched. The tests place files first, call the shared
 * controller, then read the disk, the returned values and the captured log. Names that point out
 * of a folder recur throughout, and each operation has to reduce or refuse them. Saving a drop
 * depends on the signed-in account and autosaving on its plan, so those tests set the shared
 * account and clear it at the end. The last test is about OperationQueue alone: its limit, its
 * names and its cancelling.
 */
#include "dropsui/client/OperationQueue.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {
QString inRoot(const QString& relative)
{
    return QDir(TestEnvironment::root()).filePath(relative);
}

// Lower-case hex of the MD5. As a drop's etag it makes cached bytes count as valid.
QString md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Moves only the file's modification time back; its folder's time stays as it is. Opened for
// reading and writing so that the contents are not cut, as setFileTime needs an open file. A
// failed ASSERT leaves this helper only, and the calling test runs on as failed.
void setAge(const QString& path, int days)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
}
} // namespace

class SaveToDiskControllerTest : public KivraTest
{
protected:
    VeskSaveToDiskController& files() { return VeskSaveToDiskController::sharedController(); }
};

TEST_F(SaveToDiskControllerTest, FreeNamesAreNumbered)
{
    const QString folder = inRoot(QStringLiteral("names"));
    const QUrl url = QUrl::fromLocalFile(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    auto nameOf = [](const QUrl& u) { return u.fileName(); };

    EXPECT_EQ(nameOf(VeskSaveToDiskController::prepareFileURL(QStringLiteral("photo.png"), url)),
              "photo.png");
    TestFiles::write(folder + QStringLiteral("/photo.png"), "x");
    TestFiles::write(folder + QStringLiteral("/photo_1.png"), "x");
    // photo.png and photo_1.png are taken, so 2 is the first free number.
    EXPECT_EQ(nameOf(VeskSaveToDiskController::prepareFileURL(QStringLiteral("photo.png"), url)),
              "photo_2.png");
    TestFiles::write(folder + QStringLiteral("/README"), "x");
    // The number goes in front of the dot, and the dot is written even when there is no suffix,
    // hence the trailing one.
    EXPECT_EQ(nameOf(VeskSaveToDiskController::prepareFileURL(QStringLiteral("README"), url)), "README_1.");
    // Only the last part of the name counts. "../../photo.png" becomes photo.png, which is
    // numbered in the given folder like any other.
    EXPECT_EQ(VeskSaveToDiskController::prepareFileURL(QStringLiteral("../../photo.png"), url).toLocalFile(),
              folder + QStringLiteral("/photo_2.png"));
    // Nothing usable is left of "..", and the empty address is how a caller learns it.
    EXPECT_TRUE(VeskSaveToDiskController::prepareFileURL(QStringLiteral(".."), url).isEmpty());

    const QString recovery = inRoot(QStringLiteral("recovery"));
    ASSERT_TRUE(QDir().mkpath(recovery));
    const QUrl recoveryURL = QUrl::fromLocalFile(recovery);
    // Recovery names carry a number from the start, even in an empty folder.
    EXPECT_EQ(
        nameOf(VeskSaveToDiskController::prepareFileURLRecovery(QStringLiteral("name.ext"), recoveryURL)),
        "name_1.ext");
    // Here the highest number plus one is used and gaps are not filled: with 1 and 3 present the
    // next is 4, not 2. other_9.ext has another base name and does not count.
    TestFiles::write(recovery + QStringLiteral("/name_1.ext"), "x");
    TestFiles::write(recovery + QStringLiteral("/name_3.ext"), "x");
    TestFiles::write(recovery + QStringLiteral("/other_9.ext"), "x");
    EXPECT_EQ(
        nameOf(VeskSaveToDiskController::prepareFileURLRecovery(QStringLiteral("name.ext"), recoveryURL)),
        "name_4.ext");
}

TEST_F(SaveToDiskControllerTest, SavingADropFromTheCacheNumbersOrReplaces)
{
    // Saving needs a signed-in account, as the end of this test shows.
    VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
        QStringLiteral("1"), QStringLiteral("a@example.test"), QStringLiteral("t"), QString()));
    const QByteArray bytes = "cached bytes";
    VSKDropRef drop = VSKDrop::create();
    drop->setSlug(QStringLiteral("s1"));
    // A name ending in .m3u8 is saved as .mp4. The change comes before the search for a free name,
    // so it is live.mp4 that collides below.
    drop->setName(QStringLiteral("live.m3u8"));
    // Matches the MD5 of the cached file written below. With another etag the cache would not
    // count as valid, and the save would need the download address.
    drop->setEtag(md5Hex(bytes));
    // The download address is never asked for: the cache is valid.
    drop->setDownloadURL(QUrl(QStringLiteral("http://127.0.0.1:9/content/s1")));
    TestFiles::write(drop->prepareCacheURL().toLocalFile(), bytes);

    const QString destination = inRoot(QStringLiteral("Downloads"));
    TestFiles::write(destination + QStringLiteral("/live.mp4"), "mine");
    QString error;
    // The fourth argument is false, so a taken name is numbered: the existing file keeps its bytes
    // and the drop goes to live_1.mp4.
    ASSERT_TRUE(files().saveDrop(drop, QUrl::fromLocalFile(destination), drop->name(), false, &error))
        << error.toStdString();
    EXPECT_EQ(TestFiles::read(destination + QStringLiteral("/live.mp4")), "mine");
    EXPECT_EQ(TestFiles::read(destination + QStringLiteral("/live_1.mp4")), bytes);

    // With true the existing live.mp4 is replaced instead of a live_2.mp4 being made.
    ASSERT_TRUE(files().saveDrop(drop, QUrl::fromLocalFile(destination), drop->name(), true, &error));
    EXPECT_EQ(TestFiles::read(destination + QStringLiteral("/live.mp4")), bytes);

    // A name from outside never leaves the chosen folder.
    ASSERT_TRUE(files().saveDrop(drop, QUrl::fromLocalFile(destination), QStringLiteral("../escape.txt"),
                                 true, &error));
    EXPECT_EQ(TestFiles::read(destination + QStringLiteral("/escape.txt")), bytes);
    // The destination is a direct child of the root, so this is where "../escape.txt" would land
    // if it were followed.
    EXPECT_FALSE(QFileInfo::exists(inRoot(QStringLiteral("escape.txt"))));
    // Even a forced save fails when no file name is left.
    EXPECT_FALSE(
        files().saveDrop(drop, QUrl::fromLocalFile(destination), QStringLiteral(".."), true, &error));

    // Signed out: nothing is written, and that is an error.
    VeskAccountController::sharedController().setAccount(nullptr);
    // The cached bytes are still there and valid, so it is the missing account alone that makes
    // this fail.
    EXPECT_FALSE(
        files().saveDrop(drop, QUrl::fromLocalFile(destination), QStringLiteral("new.mp4"), true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/new.mp4")));
}

TEST_F(SaveToDiskControllerTest, RenamingMovesTheCachedFile)
{
    VSKDropRef drop = VSKDrop::create();
    drop->setSlug(QStringLiteral("s1"));
    drop->setName(QStringLiteral("report.png"));
    // The folder is taken from the drop's own cache address, so the files placed by hand lie where
    // renameDrop looks for them.
    const QString folder = QFileInfo(drop->prepareCacheURL().toLocalFile()).path();
    TestFiles::write(folder + QStringLiteral("/report.png"), "report");

    LogCapture log;
    files().renameDrop(drop, QStringLiteral("report.png")); // same name: untouched
    EXPECT_EQ(TestFiles::read(folder + QStringLiteral("/report.png")), "report");

    drop->setName(QStringLiteral("summary.png"));
    TestFiles::write(folder + QStringLiteral("/summary.png"), "older summary");
    // The drop already has its new name, and the argument is the old one. The file moves from the
    // old name to the current one and replaces whatever lay there, here the older summary.
    files().renameDrop(drop, QStringLiteral("report.png"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/report.png")));
    EXPECT_EQ(TestFiles::read(folder + QStringLiteral("/summary.png")), "report");
    EXPECT_TRUE(log.has(QStringLiteral("[VeskUploadController] Renamed report.png -> summary.png"),
                        spdlog::level::info));

    // The old file does not exist, so there is only a warning, and the file under the current name
    // must survive.
    files().renameDrop(drop, QStringLiteral("gone.png"));
    EXPECT_TRUE(
        log.has(QStringLiteral("[VeskUploadController] Old file not found at "), spdlog::level::warn));
    // An old name with a path in it must not pull a file from elsewhere over the cached one.
    files().renameDrop(drop, QStringLiteral("../../../victim"));
    EXPECT_EQ(TestFiles::read(folder + QStringLiteral("/summary.png")), "report");
}

TEST_F(SaveToDiskControllerTest, DeletingStaysInsideTheManagedFolders)
{
    const QString cache = VeskPath::draggingCacheDirectory();
    const QString outside = inRoot(QStringLiteral("outside/keep.txt"));
    TestFiles::write(outside, "keep");
    // This folder's path begins with the cache's path but is not inside it. Comparing the bare
    // text without a separator would take it for a part of the cache.
    TestFiles::write(cache + QStringLiteral("-evil/keep.txt"), "keep");
    ASSERT_TRUE(QDir().mkpath(cache));
    // The path through this link reads as inside the cache while the file it leads to is outside,
    // so the real location has to decide.
    ASSERT_TRUE(QFile::link(inRoot(QStringLiteral("outside")), cache + QStringLiteral("/linked")));
    TestFiles::write(cache + QStringLiteral("/s1/a.png"), "a");
    TestFiles::write(cache + QStringLiteral("/s2/a.png"), "a");
    TestFiles::write(cache + QStringLiteral("/s2/.DS_Store"), "");
    TestFiles::write(cache + QStringLiteral("/s3/a.png"), "a");
    TestFiles::write(cache + QStringLiteral("/s3/b.png"), "b");

    struct Case
    {
        QString path;
        bool deleted;
        // Looked at only in cases where the file is deleted.
        bool folderGone; // the folder that held it
    };
    // The order matters: s3 has to survive its own case through b.png, because a later path passes
    // through that folder.
    const Case cases[] = {
        {cache + QStringLiteral("/s1/a.png"), true, true},
        {cache + QStringLiteral("/s2/a.png"), true, true},  // only ".DS_Store" left
        {cache + QStringLiteral("/s3/a.png"), true, false}, // b.png stays
        {outside, false, false},
        {cache + QStringLiteral("-evil/keep.txt"), false, false}, // a sibling sharing the prefix
        {cache + QStringLiteral("/linked/keep.txt"), false, false},
        {cache + QStringLiteral("/s3/../../outside/keep.txt"), false, false},
        {cache, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Worked out before the call, as the file and its folder may be gone afterwards.
        const QString folder = QFileInfo(c.path).path();
        // The path with "../.." reaches the outside file only if the cache lies directly under the
        // root. Elsewhere it names nothing, and its absence after the call must not count as a
        // deletion.
        const bool existed = QFileInfo::exists(c.path);
        // A new capture for every case, so that a refusal is looked for among the messages of its
        // own call.
        LogCapture log;
        files().removeFileFromDisk(QUrl::fromLocalFile(c.path));
        EXPECT_EQ(!QFileInfo::exists(c.path), c.deleted || !existed);
        if (!c.deleted) {
            EXPECT_TRUE(log.has(QStringLiteral("Failed to delete: "), spdlog::level::err));
        } else {
            EXPECT_EQ(!QFileInfo::exists(folder), c.folderGone);
        }
    }
    EXPECT_EQ(TestFiles::read(outside), "keep");
    EXPECT_EQ(TestFiles::read(cache + QStringLiteral("-evil/keep.txt")), "keep");
    EXPECT_TRUE(QFileInfo(cache).isDir());

    // The linked folder itself is an entry of the cache: the link goes, not
    // what it points at.
    files().removeFileFromDisk(QUrl::fromLocalFile(cache + QStringLiteral("/linked")));
    // isSymLink looks at the entry itself, whereas exists() would follow the link and answer for
    // its target.
    EXPECT_FALSE(QFileInfo(cache + QStringLiteral("/linked")).isSymLink());
    EXPECT_EQ(TestFiles::read(outside), "keep");
}

TEST_F(SaveToDiskControllerTest, TemporaryRecordingsAreDeletedOnlyByWellFormedNames)
{
    const QString recordings = VeskPath::tempRecordingDirectory();
    const QString uuid = QStringLiteral("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
    TestFiles::write(recordings + u'/' + uuid + QStringLiteral("/part0.ts"), "x");
    TestFiles::write(inRoot(QStringLiteral("precious/file")), "keep");
    // Two names that climb out of the folder, one with a separator inside it and one that reads
    // like a command option. None has the form of a uuid, and each must be refused with an error
    // in the log.
    for (const QString& name : {QStringLiteral("../../precious"), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral("-rf")}) {
        VSKDropRef drop = VSKDrop::create();
        drop->setUuid(name);
        LogCapture log;
        files().removeTempRecordingFor(drop);
        EXPECT_TRUE(log.has(QStringLiteral("[Files] refused"), spdlog::level::err)) << name.toStdString();
    }
    EXPECT_EQ(TestFiles::read(inRoot(QStringLiteral("precious/file"))), "keep");
    // ".." would name the parent of the recordings folder, so the folder's survival shows that it
    // was not followed.
    EXPECT_TRUE(QFileInfo(recordings).isDir());

    VSKDropRef drop = VSKDrop::create();
    drop->setUuid(uuid);
    files().removeTempRecordingFor(drop);
    // The folder goes together with the part file in it, so the removal is recursive.
    EXPECT_FALSE(QFileInfo::exists(recordings + u'/' + uuid));
}

TEST_F(SaveToDiskControllerTest, OlderDropsAreClearedAfterTenDays)
{
    const QString cache = VeskPath::draggingCacheDirectory();
    TestFiles::write(cache + QStringLiteral("/old/a.png"), "a");
    TestFiles::write(cache + QStringLiteral("/recent/b.png"), "b");
    TestFiles::write(cache + QStringLiteral("/mixed/old.png"), "o");
    TestFiles::write(cache + QStringLiteral("/mixed/new.png"), "n");
    // One file on each side of the ten-day limit, 11 and 9 days, and a folder that holds both an
    // old and a new file.
    setAge(cache + QStringLiteral("/old/a.png"), 11);
    setAge(cache + QStringLiteral("/recent/b.png"), 9);
    setAge(cache + QStringLiteral("/mixed/old.png"), 11);
    for (const char* folder : {"old", "recent", "mixed"}) {
        QFile dir(cache + u'/' + QLatin1String(folder));
        // A null time means now, so all three folders start out fresh. Done after the files are
        // written, since that renews a folder's time; old and mixed are then set back.
        ASSERT_EQ(::utimes(QFile::encodeName(dir.fileName()).constData(), nullptr), 0);
    }
    // Folders that are themselves old.
    const timeval old[2] = {{time(nullptr) - 12 * 86400, 0}, {time(nullptr) - 12 * 86400, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(cache + QStringLiteral("/old")).constData(), old), 0);
    ASSERT_EQ(::utimes(QFile::encodeName(cache + QStringLiteral("/mixed")).constData(), old), 0);

    files().clearOlderDrops();
    // The clearing may still be at work when the call returns, so the test waits for a result it
    // can see.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(cache + QStringLiteral("/old")); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/recent/b.png")));
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/mixed/old.png")));
    // Its folder is twelve days old, but the file is new and stays: the age of a folder does not
    // condemn newer files in it.
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/mixed/new.png")));
    EXPECT_TRUE(QFileInfo(cache).isDir());
}

TEST_F(SaveToDiskControllerTest, CopiesAndRecoveryCopies)
{
    const QString source = inRoot(QStringLiteral("upload/clip.mp4"));
    TestFiles::write(source, "movie v1");

    // Into the drop's cache folder; a taken name is numbered unless forced.
    const auto copy =
        files().saveFileToDiskWith(QUrl::fromLocalFile(source), false, QString(), QStringLiteral("s1"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->toLocalFile(), VeskPath::draggingCacheDirectory() + QStringLiteral("/s1/clip.mp4"));
    const auto second =
        files().saveFileToDiskWith(QUrl::fromLocalFile(source), false, QString(), QStringLiteral("s1"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fileName(), "clip_1.mp4");
    // The slug becomes a folder name, so one that climbs out of the cache is refused, and forcing
    // does not change that.
    EXPECT_FALSE(
        files().saveFileToDiskWith(QUrl::fromLocalFile(source), true, QString(), QStringLiteral("../..")));
    // A source that does not exist gives no copy.
    EXPECT_FALSE(files().saveFileToDiskWith(QUrl::fromLocalFile(inRoot(QStringLiteral("missing"))), true,
                                            QString(), QStringLiteral("s1")));

    // Recovery copies are numbered and never duplicated.
    const auto first = files().saveRecoveryFileToDiskWith(QUrl::fromLocalFile(source), QStringLiteral("s1"));
    ASSERT_TRUE(first);
    // Named after the slug instead of the source, of which only the suffix is kept.
    EXPECT_EQ(first->fileName(), "s1_1.mp4");
    EXPECT_FALSE(files().saveRecoveryFileToDiskWith(QUrl::fromLocalFile(source), QStringLiteral("s1")));
    // The new text is as long as the old one, so a comparison by size alone would take it for a
    // duplicate and make no second copy.
    TestFiles::write(source, "movie v2");
    const auto next = files().saveRecoveryFileToDiskWith(QUrl::fromLocalFile(source), QStringLiteral("s1"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->fileName(), "s1_2.mp4");
    EXPECT_EQ(files().getRecoveryFilesFor(QStringLiteral("s1")).size(), 2);
}

TEST_F(SaveToDiskControllerTest, AFailedWriteOfUploadDataIsReported)
{
    const auto written = files().saveUploadData("data", QStringLiteral("upload.txt"));
    ASSERT_TRUE(written);
    // The data is read back through the returned address, which shows that it points at the
    // written file.
    EXPECT_EQ(TestFiles::read(written->toLocalFile()), "data");

    // The temporary file's place is taken by a folder: the write fails.
    ASSERT_TRUE(
        QDir().mkpath(VeskPath::temporaryFileURLWithName(QStringLiteral("blocked.txt")).toLocalFile()));
    LogCapture log;
    // No address comes back when the write fails, so a caller cannot go on with a file that is not
    // there.
    EXPECT_FALSE(files().saveUploadData("data", QStringLiteral("blocked.txt")));
    EXPECT_TRUE(log.has(QStringLiteral("Save locally - Cannot save file to URL: "), spdlog::level::err));
}

TEST_F(SaveToDiskControllerTest, AutosaveCopiesForPaidPlansAndTellsWhenItFails)
{
    auto account = std::make_shared<VSKAccount>(QStringLiteral("1"), QStringLiteral("a@example.test"),
                                                QStringLiteral("t"), QString());
    // The test keeps its own pointer to the plan, so that it can change the code later without
    // setting the account again.
    auto plan = std::make_shared<VSKPlan>();
    plan->setPlanCode(QStringLiteral("free"));
    account->setPlan(plan);
    VeskAccountController::sharedController().setAccount(account);
    const QString source = inRoot(QStringLiteral("upload/clip.mp4"));
    TestFiles::write(source, "movie");

    // The folder is chosen in a dialog, which turns autosave on.
    const QString folder = inRoot(QStringLiteral("Autosave"));
    ASSERT_TRUE(QDir().mkpath(folder));
    bool chosen = false;
    // Returns while the dialog is still open; the callback runs after a folder has been accepted.
    files().chooseSaveDestinationFolder(nullptr, [&] { chosen = true; });
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The dialog is not handed back to the caller, so it is looked for among the visible
            // top-level windows. The wait runs the event loop that shows it.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible())
                    dialog = found;
            return dialog != nullptr;
        },
        5000));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Choose Location...");
    dialog->selectFile(folder);
    // Called by name because accept() is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept");
    // No wait in between: the callback and both preferences must be done when accept() returns.
    EXPECT_TRUE(chosen);
    EXPECT_EQ(VeskPreferences::autosaveURL().toLocalFile(), folder);
    EXPECT_TRUE(VeskPreferences::shouldAutosaveDrops());

    files().saveFileToDisk(QUrl::fromLocalFile(source), QStringLiteral("clip.mp4"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/clip.mp4"))) << "free plans have no autosave";

    plan->setPlanCode(QStringLiteral("pro"));
    files().saveFileToDisk(QUrl::fromLocalFile(source), QStringLiteral("clip.mp4"));
    // The path is dropped and clip.mp4 remains. The call above has taken that name, so this copy
    // becomes clip_1.mp4 inside the folder.
    files().saveFileToDisk(QUrl::fromLocalFile(source), QStringLiteral("../clip.mp4"));
    EXPECT_EQ(TestFiles::read(folder + QStringLiteral("/clip.mp4")), "movie");
    EXPECT_EQ(TestFiles::read(folder + QStringLiteral("/clip_1.mp4")), "movie");
    EXPECT_FALSE(QFileInfo::exists(inRoot(QStringLiteral("clip.mp4"))));

    files().saveFileToDisk(QUrl::fromLocalFile(inRoot(QStringLiteral("missing.mp4"))),
                           QStringLiteral("missing.mp4"));
    // The failure is shown in a message box and not returned, so the box with this text is the
    // sign to wait for.
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget);
                    box && box->isVisible() && box->text() == QStringLiteral("Saving file failed"))
                    alert = box;
            return alert != nullptr;
        },
        5000));
    // Closed here so that no window is left open for a later test.
    alert->close();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/missing.mp4")));
    VeskAccountController::sharedController().setAccount(nullptr);
}

TEST(OperationQueueTest, RunsAtMostItsLimitAndCancelsOnlyWaitingOperations)
{
    OperationQueue queue(QStringLiteral("test"), 2);
    // Starts with no permits, so each operation stops at acquire() and stays running until the
    // test lets it go. That keeps the state of the queue steady while it is examined.
    QSemaphore release;
    std::atomic_int running{0};
    std::atomic_int most{0};
    std::atomic_int ran{0};
    auto work = [&] {
        const int now = ++running;
        int seen = most.load();
        // Raises most to this operation's count unless another thread has stored a higher one. A
        // failed exchange loads the current value into seen, so the comparison is made afresh:
        // with now = 1 and 2 already stored, the loop ends without writing.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        release.acquire();
        --running;
        ++ran;
    };
    // Four operations for two places: two run and block, and two wait.
    for (int i = 0; i < 4; ++i)
        queue.add(QStringLiteral("op%1").arg(i), work);
    // The name is still in the queue, so nothing is added and the number of operations stays at
    // four.
    EXPECT_FALSE(queue.addUnlessPresent(QStringLiteral("op3"), work));
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.load() == 2; }, 5000));
    EXPECT_TRUE(queue.contains(QStringLiteral("op0")));
    // Counts only the two that had not started; the running ones go on.
    EXPECT_EQ(queue.cancelWaiting(), 2);
    EXPECT_FALSE(queue.contains(QStringLiteral("op3")));
    // One permit for each running operation. If a cancelled one ran after all, it would find no
    // permit and waitForDone would time out.
    release.release(2);
    EXPECT_TRUE(queue.waitForDone(5000));
    EXPECT_EQ(ran.load(), 2);
    // Exactly two: the limit was reached and never passed.
    EXPECT_EQ(most.load(), 2);
    // The first op0 has finished, so its name is free to be used again.
    EXPECT_TRUE(queue.addUnlessPresent(QStringLiteral("op0"), [] {}));
    EXPECT_TRUE(queue.waitForDone(5000));
}
