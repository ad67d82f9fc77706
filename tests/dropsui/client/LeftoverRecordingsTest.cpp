// Leftover recordings and the failed-uploads folder come back into the drops
// list as failed-upload drops; nothing is moved from or into a place outside
// the folders involved.
#include "dropsui/client/DropsListTestSupport.h"
#include "dropsui/client/VeskDropsApiClientController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "foundation/FailedUploadsFolder.h"
#include "foundation/MovieExport.h"
#include "foundation/VeskPath.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>

using namespace DropsListTestSupport;

namespace {
class LeftoverRecordingsTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        recordings = VeskPath::tempRecordingDirectory();
        // Each test starts with an empty recordings folder, since any other folder in it could be
        // taken as the newest recording.
        QDir(recordings).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(recordings));
        failed = FailedUploadsFolder::path();
        // A listed drop from yesterday: today's recordings are newer.
        const auto listed = makeDrop("listed");
        listed->setCreatedAt(QDateTime::currentDateTimeUtc().addDays(-1));
        controller.drops()->addDrop(listed);
        // The conversion copies the movie to an MP4 beside it, on another
        // thread, as the real one may.
        MovieExport::install([this](const QString& path, MovieExport::Completion completion) {
            ++conversions;
            // The lambda holds its own copies of path and completion, because the install callback
            // returns before the thread has used them.
            QThread* worker = QThread::create([path, completion] {
                const QString mp4 =
                    QFileInfo(path).path() + "/" + QFileInfo(path).completeBaseName() + ".mp4";
                // QFile::copy does not overwrite, so a second conversion of the same movie would
                // report an error instead of replacing the first MP4.
                if (QFile::copy(path, mp4))
                    completion(QUrl::fromLocalFile(mp4), std::nullopt);
                else
                    completion(std::nullopt, PlatformError{"test", 1, {}, "copy failed"});
            });
            QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
            worker->start();
        });
    }
    void TearDown() override
    {
        // The installed function captures this fixture, so it has to go before the fixture does; a
        // later conversion would otherwise use a dead object.
        MovieExport::install(nullptr);
        KivraTest::TearDown();
    }

    // Makes a folder named by the uuid, with one small file for each name, and returns its path.
    // The bytes are plain text, which is enough because the installed conversion only copies them.
    QString makeRecording(const QString& uuid, const QStringList& files, int secondsAgo = 0)
    {
        const QString folder = QDir(recordings).filePath(uuid);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const QString& name : files) {
            QFile file(QDir(folder).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("movie bytes of " + name.toUtf8());
        }
        // The folder's modification time orders the recordings.
        const time_t when = QDateTime::currentDateTime().addSecs(-secondsAgo).toSecsSinceEpoch();
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
        return folder;
    }
    // Runs the event loop for up to 5 seconds until the drop is listed and marked as failed. Both
    // are checked, because a drop with this uuid may be listed without being a failed upload.
    bool waitForFailedDrop(const QString& uuid)
    {
        return QTest::qWaitFor(
            [&] {
                const auto drop = controller.drops()->dropForIdentifier(uuid);
                return drop && drop->isFailedUpload();
            },
            5000);
    }

    VeskDropsApiClientController controller{VeskDropsListTypeDrops};
    QString recordings;
    QString failed;
    std::atomic_int conversions{0};
};
} // namespace

TEST_F(LeftoverRecordingsTest, NewestMovieOfTodayIsConvertedIntoTheFailedUploads)
{
    // Both recordings are newer than the listed drop; 120 against 10 seconds of age decides which
    // one is taken.
    const QString older = makeRecording("0190aaaa-0000-7000-8000-00000000000a", {"older.mov"}, 120);
    const QString newest =
        makeRecording("0190bbbb-0000-7000-8000-00000000000b", {"Screen Recording.mov"}, 10);

    controller.fetchFailedRecordings();
    ASSERT_TRUE(waitForFailedDrop("0190bbbb-0000-7000-8000-00000000000b"));
    const auto drop = controller.drops()->dropForIdentifier("0190bbbb-0000-7000-8000-00000000000b");
    EXPECT_EQ(drop->name(), "Screen Recording.mp4");
    // The uuid of the recording's folder is kept as the name of the folder in the failed uploads,
    // and only the movie's suffix changes.
    const QString moved = failed + "/0190bbbb-0000-7000-8000-00000000000b/Screen Recording.mp4";
    EXPECT_TRUE(QFileInfo::exists(moved));
    EXPECT_EQ(drop->localURL().toLocalFile(), moved);
    // The whole source folder is gone, not only the movie in it.
    EXPECT_FALSE(QFileInfo::exists(newest));
    // One recording per call: the older one waits for the next.
    EXPECT_TRUE(QFileInfo::exists(older + "/older.mov"));
    EXPECT_EQ(conversions, 1);
}

TEST_F(LeftoverRecordingsTest, FailedConversionLeavesTheRecordingInPlace)
{
    // Replaces the copying conversion that SetUp installed.
    MovieExport::install(nullptr); // no conversion available
    const QString folder = makeRecording("0190cccc-0000-7000-8000-00000000000c", {"take.mov"});
    controller.fetchFailedRecordings();
    // There is no event to wait for when nothing should happen, so a fixed pause gives a wrong
    // move the time to show itself.
    QTest::qWait(200);
    EXPECT_TRUE(QFileInfo::exists(folder + "/take.mov"));
    EXPECT_FALSE(controller.drops()->dropForIdentifier("0190cccc-0000-7000-8000-00000000000c"));
}

TEST_F(LeftoverRecordingsTest, RecordingsAlreadyListedOrOfAnotherKind)
{
    // A recording whose uuid is already a drop stops the walk.
    const auto listed = makeDrop("s-d", 0, "Listed.mov", "0190dddd-0000-7000-8000-00000000000d");
    listed->setCreatedAt(QDateTime::currentDateTimeUtc());
    controller.drops()->addDrop(listed);
    // With an age of 0 against 60 seconds this one is met first. If the walk went on past it, the
    // folder with notes.txt would be moved and the checks below would fail.
    const QString known = makeRecording("0190dddd-0000-7000-8000-00000000000d", {"Listed.mov"});
    const QString other = makeRecording("0190eeee-0000-7000-8000-00000000000e", {"notes.txt"}, 60);
    controller.fetchFailedRecordings();
    QTest::qWait(200);
    EXPECT_TRUE(QFileInfo::exists(known + "/Listed.mov"));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_EQ(conversions, 0);

    // Without it, the folder of another kind moves over whole.
    controller.drops()->removeDrop(listed);
    // Both the drop and its folder have to go. With only the drop removed, Listed.mov would count
    // as a new recording and, being newer, would be taken before the notes.
    QDir(known).removeRecursively();
    controller.fetchFailedRecordings();
    ASSERT_TRUE(waitForFailedDrop("0190eeee-0000-7000-8000-00000000000e"));
    EXPECT_TRUE(QFileInfo::exists(failed + "/0190eeee-0000-7000-8000-00000000000e/notes.txt"));
    EXPECT_FALSE(QFileInfo::exists(other));
}

TEST_F(LeftoverRecordingsTest, LinksLeadingOutOfTheFoldersAreNotFollowed)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QFile secret(outside.filePath("secret.mov"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not ours");
    secret.close();
    // The link bears a well-formed uuid and leads to a folder with a movie in it, so by name and
    // contents it looks like a proper recording. Only its being a link sets it apart.
    ASSERT_TRUE(
        QFile::link(outside.path(), QDir(recordings).filePath("0190ffff-0000-7000-8000-00000000000f")));
    ASSERT_TRUE(QFile::link(outside.filePath("secret.mov"), QDir(failed).filePath("linked.mov")));

    controller.fetchFailedRecordings();
    QTest::qWait(300);
    // The recordings are given time first, then the failed-uploads folder is read, so both links
    // have been met before the checks.
    controller.refreshFailedUploads();
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("secret.mov")));
    EXPECT_EQ(conversions, 0);
    EXPECT_FALSE(controller.drops()->dropForName("linked.mov"));
    EXPECT_FALSE(controller.drops()->dropForIdentifier("0190ffff-0000-7000-8000-00000000000f"));
}

TEST_F(LeftoverRecordingsTest, FailedUploadsFolderEntriesBecomeFailedDrops)
{
    // A plain file: a fresh uuid, and the file moves into its folder.
    QFile plain(QDir(failed).filePath("dropped.png"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("png");
    plain.close();
    // An empty folder is cleared away.
    ASSERT_TRUE(QDir(failed).mkpath("0190aaaa-1111-7000-8000-000000000001"));
    // A folder whose uuid is listed marks that drop as a failed upload.
    const auto listed = makeDrop(QString(), 0, "clip.mp4", "0190aaaa-2222-7000-8000-000000000002");
    controller.drops()->addDrop(listed);
    ASSERT_TRUE(QDir(failed).mkpath("0190aaaa-2222-7000-8000-000000000002"));
    QFile clip(failed + "/0190aaaa-2222-7000-8000-000000000002/clip.mp4");
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.close();

    controller.refreshFailedUploads();
    // Read straight after the call, without a wait: refreshFailedUploads has to finish its work
    // before it returns.
    const auto fromFile = controller.drops()->dropForName("dropped.png");
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(fromFile->isFailedUpload());
    // 32 hex digits and 4 hyphens. The braces that QUuid writes by default would make it 38.
    EXPECT_EQ(fromFile->uuid().size(), 36);
    EXPECT_TRUE(QFileInfo::exists(failed + "/" + fromFile->uuid() + "/dropped.png"));
    EXPECT_FALSE(QFileInfo::exists(failed + "/dropped.png"));
    EXPECT_FALSE(QFileInfo::exists(failed + "/0190aaaa-1111-7000-8000-000000000001"));
    // Checked on the test's own reference: the listed drop itself is changed, and no second one is
    // put in its place.
    EXPECT_TRUE(listed->isFailedUpload());
    EXPECT_EQ(listed->localURL().toLocalFile(), failed + "/0190aaaa-2222-7000-8000-000000000002/clip.mp4");

    // A second pass adds nothing new.
    const auto count = controller.drops()->count();
    // The plain file now sits in a folder named by its drop's uuid, so this pass has to recognise
    // it as listed instead of giving it another uuid.
    controller.refreshFailedUploads();
    EXPECT_EQ(controller.drops()->count(), count);

    // Only the main list takes failed uploads.
    VeskDropsApiClientController favorites(VeskDropsListTypeFavorites);
    favorites.refreshFailedUploads();
    EXPECT_EQ(favorites.drops()->count(), 0);
}
