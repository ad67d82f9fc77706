// Every video job on input it cannot use: an empty, a corrupt, a picture-less
// or a missing file. The completion comes once with nothing, the source stays,
// no partial output is left as a result, and the job's error is reported.

#include "foundation/VeskPath.h"
#include "platform/JobManager.h"
#include "platform/JobParameter.h"
#include "video/VeskConvertMp4ToGifManager.h"
#include "video/VeskConvertToMP4Manager.h"
#include "video/VeskTempThumbnailGeneratorJob.h"
#include "video/VeskTrimVideoJobManager.h"
#include "video/VideoJobFixture.h"
#include "video/VideoTestSupport.h"

#include <QFileInfo>
#include <QProcess>

using namespace VideoTest;

namespace {
// Gives unusable files to the GIF, trim, playlist and thumbnail jobs and checks that each one
// fails in the agreed way. SetUp prepares the inputs, one of them a sound-only file made with the
// real ffmpeg. The jobs that run through a manager share expectNothingCameOf, which compares the
// complete list of reported errors, so analytics has to be cleared before each of those jobs. The
// thumbnail job is run directly, because it answers with a drop and a callback error and reports
// nothing to analytics.
bool makeSoundOnly(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start("/usr/bin/ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=1", "-c:a", "aac", path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}
} // namespace

class VideoJobBadInputTest : public VideoJobTest
{
protected:
    void SetUp() override
    {
        // Runs first because the base class creates the folder the files below go into.
        VideoJobTest::SetUp();
        TestFiles::write(folder() + "/empty.mp4", "");
        TestFiles::write(folder() + "/corrupt.mp4", QByteArray(8192, '\x42'));
        // This file opens as proper media and lacks only a video stream, so it takes a job further
        // than the corrupt one. If it cannot be made, the fatal failure keeps the test body from
        // running.
        ASSERT_TRUE(makeSoundOnly(folder() + "/sound only.mp4"));
        // The last path is never written. Its name matters, since expectNothingCameOf looks for
        // "missing" in it.
        inputs = {folder() + "/empty.mp4", folder() + "/corrupt.mp4", folder() + "/sound only.mp4",
                  folder() + "/missing.mp4"};
    }

    void expectNothingCameOf(const QString& input, const QVariantList& results, const QString& output,
                             const QString& error)
    {
        SCOPED_TRACE(input.toStdString());
        // A fatal check leaves only this helper; the calling loop goes on with the next input.
        ASSERT_EQ(results.size(), 1);
        EXPECT_TRUE(results.first().toUrl().isEmpty());
        // The source must still exist after the job, except for the input that never did.
        EXPECT_EQ(QFileInfo::exists(input), !input.contains("missing"));
        EXPECT_FALSE(QFileInfo::exists(output)) << output.toStdString();
        EXPECT_EQ(errorDomains(), QStringList{error});
    }

    QStringList inputs;
};

TEST_F(VideoJobBadInputTest, GifAndMiddleCut)
{
    for (const QString& input : inputs) {
        analytics->clear();
        Completions gif;
        VeskConvertMp4ToGifManager gifs;
        gifs.processVideo(QUrl::fromLocalFile(input), 320, false, gif.receiver<QUrl>());
        ASSERT_TRUE(gifs.manager().waitForAll(std::chrono::seconds(60)));
        // The GIF would appear beside the input, while the trim result below would appear in the
        // temporary folder under the input's name.
        expectNothingCameOf(input, gif.values(), QString(input).replace(".mp4", ".gif"),
                            "Kivra.VideoConversionError.MP4toGif 1003");

        analytics->clear();
        Completions cut;
        VeskTrimVideoJobManager edits;
        // Both ranges have a length and a gap lies between them, so this is a cut that keeps two
        // sides.
        edits.processVideo(QUrl::fromLocalFile(input), {0, 300}, {600, 400}, true, cut.receiver<QUrl>());
        ASSERT_TRUE(edits.manager().waitForAll(std::chrono::seconds(60)));
        expectNothingCameOf(input, cut.values(), VeskPath::temporaryDirectory() + QFileInfo(input).fileName(),
                            "Kivra.VideoConversionError.trim 1002");
    }
    EXPECT_TRUE(log.has("[gif] conversion output: ", spdlog::level::info));
    EXPECT_TRUE(log.has("[trimVideo] conversion output: ", spdlog::level::info));
}

TEST_F(VideoJobBadInputTest, PlaylistAndThumbnail)
{
    TestFiles::write(folder() + "/list empty.m3u8", "");
    // The playlist itself is well formed; the segment it names does not exist.
    TestFiles::write(folder() + "/list corrupt.m3u8", "#EXTM3U\r\n#EXTINF:1.0,\r\nnowhere.ts\r\n");
    for (const QString name : {"list empty.m3u8", "list corrupt.m3u8", "list missing.m3u8"}) {
        analytics->clear();
        const QString playlist = folder() + "/" + name;
        Completions joined;
        VeskConvertToMP4Manager playlists;
        playlists.processVideo(QUrl::fromLocalFile(playlist), {}, false, joined.receiver<QUrl>());
        ASSERT_TRUE(playlists.manager().waitForAll(std::chrono::seconds(60)));
        expectNothingCameOf(playlist, joined.values(), QString(playlist).replace(".m3u8", ".mp4"),
                            "Kivra.VideoConversionError.m3u8toMP4 1001");
    }

    // The last playlist left its error in the list, and the check at the end expects none from the
    // thumbnail job.
    analytics->clear();
    for (const QString& input : inputs) {
        QList<VSKDropRef> answers;
        auto job = VeskTempThumbnailGeneratorJob::create(
            {{"inputVideo", QUrl::fromLocalFile(input)},
             {"drop", JobParameter::wrap(VSKDrop::create())},
             {"completion", JobParameter::wrap(VeskTempThumbnailGeneratorJob::Completion(
                                [&](const VSKDropRef& drop) { answers << drop; }))}});
        std::optional<JobResult> result;
        job->onRun(JobCallback([&](const JobResult& r) { result = r; }));
        // The result has to be there as soon as onRun returns, as nothing here waits for it.
        ASSERT_TRUE(result);
        // The playlist job uses 1001 too, so the code alone does not tell which job failed.
        EXPECT_EQ(result->error().code(), 1001) << input.toStdString();
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers.first(), nullptr);
    }
    EXPECT_TRUE(analytics->errors().isEmpty());
}
