// Thumbnails of video drops into the image store the application gives, and camera movies
// exported as MP4.

#include "video/VeskTempThumbnailGeneratorJob.h"
#include "foundation/VeskPath.h"
#include "platform/JobManager.h"
#include "platform/JobParameter.h"
#include "video/VeskConvertMovToMP4Manager.h"
#include "video/VeskVideoJobQueue.h"
#include "video/VideoJobEnvironment.h"
#include "video/VideoJobFixture.h"
#include "video/VideoTestSupport.h"

#include <QFileInfo>
#include <QUuid>

using namespace VideoTest;

// Runs the thumbnail job and the movie export in the test process and checks what they hand back.
// SetUp installs a store that writes into `kept`, so a test finds a frame again under its drop's
// uuid. The thumbnail helper packs its parameters into a map, calls onRun directly and returns the
// completion's answers together with the callback's error, since the job answers on both ways. The
// export test goes through VeskConvertMovToMP4Manager instead and waits for the completion.
class VeskTempThumbnailGeneratorJobTest : public VideoJobTest
{
protected:
    void SetUp() override
    {
        VideoJobTest::SetUp();
        // The lambda holds its own copy of the shared pointer, so the hash lives as long as the
        // store does, even if a frame arrives after the fixture's member is gone.
        VideoJobEnvironment::setThumbnailStore(
            [kept = kept](const QImage& image, const QString& key) { kept->insert(key, image); });
    }
    void TearDown() override
    {
        // The store is set through a static call and would outlive the test, so it is taken out
        // here before the base class tears down.
        VideoJobEnvironment::setThumbnailStore({});
        VideoJobTest::TearDown();
    }

    // The frames the job kept, by key (the application's image cache).
    std::shared_ptr<QHash<QString, QImage>> kept = std::make_shared<QHash<QString, QImage>>();

    struct Outcome
    {
        QVariantList completions;
        std::optional<JobError> error;
    };

    Outcome thumbnail(const QString& video, const VSKDropRef& drop)
    {
        // Answers and lock are shared with the completion by value. The completion stays valid
        // however long the job keeps it, and the lock covers a call from another thread.
        auto calls = std::make_shared<QVariantList>();
        auto lock = std::make_shared<QMutex>();
        QVariantMap params = {{"inputVideo", QUrl::fromLocalFile(video)},
                              {"completion", JobParameter::wrap(VeskTempThumbnailGeneratorJob::Completion(
                                                 [calls, lock](const VSKDropRef& answer) {
                                                     QMutexLocker locker(lock.get());
                                                     *calls << QVariant::fromValue(answer);
                                                 }))}};
        // Without a drop the key is left out of the map altogether; no null drop is wrapped.
        if (drop)
            params.insert("drop", JobParameter::wrap(drop));
        auto job = VeskTempThumbnailGeneratorJob::create(params);
        EXPECT_NE(job, nullptr);
        Outcome outcome;
        // The callback writes into a local by reference and the answers are copied right after
        // onRun, so this helper relies on the job finishing before onRun returns.
        job->onRun(JobCallback([&outcome](const JobResult& result) {
            if (!result.isSuccess())
                outcome.error = result.error();
        }));
        outcome.completions = *calls;
        return outcome;
    }

    static VSKDropRef dropWithUuid(const QString& uuid)
    {
        auto drop = VSKDrop::create();
        drop->setUuid(uuid);
        return drop;
    }
};

TEST_F(VeskTempThumbnailGeneratorJobTest, TheFirstFrameLandsInTheCacheUnderTheUuid)
{
    const QString video = folder() + "/clip.mp4";
    ASSERT_TRUE(makeClip(video, 1, true, "320x240"));
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const VSKDropRef drop = dropWithUuid(uuid);

    const Outcome outcome = thumbnail(video, drop);
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(outcome.completions.size(), 1);
    EXPECT_EQ(outcome.completions.first().value<VSKDropRef>(), drop);
    // A key that was not stored yields a null image, whose size then fails the comparison below.
    const QImage image = kept->value(uuid);
    EXPECT_EQ(image.size(), QSize(320, 240));
    // The frame passes through a file in the temporary folder, and the job must remove it once the
    // image is in the store.
    EXPECT_FALSE(QFileInfo::exists(VeskPath::temporaryDirectory() + "drop-thumb.jpg"));
    EXPECT_EQ(VeskTempThumbnailGeneratorJob::arguments(video, "/t/drop-thumb.jpg"),
              (QStringList{"-hide_banner", "-y", "-loglevel", "panic", "-i", video, "-frames:v", "1",
                           "/t/drop-thumb.jpg"}));
}

TEST_F(VeskTempThumbnailGeneratorJobTest, NoDropOrABrokenVideoEndsWithItsCodeAndNothing)
{
    // The fake would leave argv.txt behind if it were started, which is what makes the check for
    // that file below meaningful.
    useFFmpeg(writeFakeFFmpeg(folder(), 0));
    const Outcome noDrop = thumbnail(folder() + "/clip.mp4", nullptr);
    ASSERT_TRUE(noDrop.error);
    EXPECT_EQ(noDrop.error->domain(), "com.halvex.OrvaneMacOSX");
    EXPECT_EQ(noDrop.error->code(), -1);
    ASSERT_EQ(noDrop.completions.size(), 1);
    EXPECT_EQ(noDrop.completions.first().value<VSKDropRef>(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(folder() + "/argv.txt")); // ffmpeg never ran

    // The fake exits with 0 whatever its input, so it must be replaced before a run that is meant
    // to fail on a broken video.
    UserDefaults::standard().setString("ffmpegPath", "");
    const QString broken = folder() + "/broken.mp4";
    TestFiles::write(broken, "not a video");
    const QString uuid = QUuid::createUuid().toString();
    const Outcome failed = thumbnail(broken, dropWithUuid(uuid));
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code(), 1001);
    ASSERT_EQ(failed.completions.size(), 1);
    EXPECT_EQ(failed.completions.first().value<VSKDropRef>(), nullptr);
    EXPECT_FALSE(kept->contains(uuid));
    EXPECT_TRUE(analytics->errors().isEmpty()); // this job reports nothing to analytics
}

TEST_F(VeskTempThumbnailGeneratorJobTest, AMovieBecomesAnMP4BesideItOrComesBack)
{
    const QString movie = folder() + "/Recording.mov";
    ASSERT_TRUE(makeClip(movie, 1, true));
    EXPECT_EQ(VeskConvertMovToMP4Manager::arguments(movie, folder() + "/Recording.mp4"),
              (QStringList{"-i", movie, "-c:v", "libx265", "-tag:v", "hvc1", "-c:a", "aac", "-movflags",
                           "+faststart", folder() + "/Recording.mp4"}));
    auto exportMovie = [](const QString& path) {
        // Declared before the manager and so destroyed after it: the receiver keeps a plain
        // pointer to this object.
        Completions completions;
        VeskConvertMovToMP4Manager manager;
        manager.processVideo(QUrl::fromLocalFile(path), completions.receiver<QUrl>());
        EXPECT_TRUE(completions.wait(60000));
        QThread::msleep(50); // a second call would show up here
        return completions.values();
    };

    QVariantList results = exportMovie(movie);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().toUrl(), QUrl::fromLocalFile(folder() + "/Recording.mp4"));
    const auto probed = probe(folder() + "/Recording.mp4");
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->count("video"), 1);
    EXPECT_TRUE(QFileInfo::exists(movie));
    EXPECT_TRUE(log.has("Export session successful file://", spdlog::level::err));

    // An MP4 already there, an input that is an MP4 itself, a broken movie and
    // a missing ffmpeg all hand back the input.
    const QString broken = folder() + "/broken.mov";
    TestFiles::write(broken, "not a movie");
    const QString mp4 = folder() + "/Recording.mp4";
    // The export above left Recording.mp4 in place, so this second run of the same movie meets an
    // existing target and answers with the .mov.
    EXPECT_EQ(exportMovie(movie).first().toUrl(), QUrl::fromLocalFile(movie));
    EXPECT_TRUE(QFileInfo::exists(mp4)); // the earlier export stays
    EXPECT_EQ(exportMovie(mp4).first().toUrl(), QUrl::fromLocalFile(mp4));
    EXPECT_EQ(exportMovie(broken).first().toUrl(), QUrl::fromLocalFile(broken));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/broken.mp4"));
    // With the earlier export still there, the movie would come back for that reason alone.
    // Removing it leaves the missing ffmpeg as the only cause.
    QFile::remove(mp4);
    useFFmpeg(folder() + "/missing");
    EXPECT_EQ(exportMovie(movie).first().toUrl(), QUrl::fromLocalFile(movie));
    EXPECT_TRUE(log.has("Export session failed", spdlog::level::err));
    EXPECT_TRUE(log.has("[export] start", spdlog::level::info));
}
