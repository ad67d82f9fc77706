// Movies to GIFs: the frame-rate and width rules, the argument list, the run
// with a fake, a failing and a missing ffmpeg, and a real conversion.

#include "video/VeskConvertMp4ToGifJob.h"
#include "foundation/VeskPreferences.h"
#include "platform/JobManager.h"
#include "video/VeskConvertMp4ToGifManager.h"
#include "video/VeskRecordConstants.h"
#include "video/VideoJobFixture.h"
#include "video/VideoTestSupport.h"

#include <QFileInfo>

using namespace VideoTest;

namespace {
// The graph after the width; unchanged frames are dropped at most a sixth of a
// second in a row at the frame rate (one frame at the lowest rates).
QString tail(int fps)
{
    // A sixth of 12 frames is 2 and of 6 frames is 1; at 3 frames it would be half a frame, so 1
    // is the floor. The height of -2 follows the width and stays even. The split is needed because
    // one filter output feeds one input, and the frames go both to building the palette and to
    // being drawn with it.
    return QStringLiteral(":-2:force_original_aspect_ratio=decrease:flags=lanczos, mpdecimate=max=%1, split "
                          "[a][b]; [a] palettegen=reserve_transparent=1 [p]; [b][p] paletteuse=dither=none")
        .arg(fps == 12 ? 2 : 1);
}
} // namespace

TEST(VeskConvertMp4ToGifJobFiltersTest, FrameRateAndWidthFollowTheSettings)
{
    // The field begins holds the frame rate and the width; the rest of the graph comes from
    // tail(), so each row shows only what the settings change.
    struct Case
    {
        int quality, videoQuality;
        qint64 width;
        bool fullscreen, retina;
        QString begins;
    };
    // Compare the rows of width 500 with Retina: quality 3 gives 1000, while quality 0 has the
    // same 12 frames but stays at 500. In full screen the given 3000 has no effect: video quality
    // 1 gives 800, 0 gives 1280, and 2 and 3 both give 1920. A quality of 7 falls back to 3 frames
    // a second.
    const QList<Case> cases = {
        {1, 1, 640, false, false, "fps=6, scale=640"}, // the defaults
        {1, 1, 640, false, true, "fps=6, scale=640"},  // Retina doubles at quality 3 only
        {3, 1, 500, false, true, "fps=12, scale=1000"},
        {3, 1, 500, false, false, "fps=12, scale=500"},
        {0, 1, 500, false, true, "fps=12, scale=500"},
        {2, 1, 500, false, false, "fps=3, scale=500"},
        {7, 1, 500, false, false, "fps=3, scale=500"},
        {1, 1, 3000, true, false, "fps=6, scale=800"}, // full screen: the video quality decides
        {1, 0, 3000, true, false, "fps=6, scale=1280"},
        {1, 3, 3000, true, false, "fps=6, scale=1920"},
        {1, 2, 3000, true, false, "fps=6, scale=1920"},
        {3, 1, 3000, true, true, "fps=12, scale=800"}, // and is never doubled
        {3, 0, 3000, true, true, "fps=12, scale=1280"},
        {3, 3, 3000, true, true, "fps=12, scale=1920"},
    };
    // The frame rate is read back out of the expected text: the part before the comma is "fps=6",
    // dropping four characters leaves "6", and tail(6) completes the graph.
    for (const Case& c : cases)
        EXPECT_EQ(
            VeskConvertMp4ToGifJob::filterGraph(c.quality, c.videoQuality, c.width, c.fullscreen, c.retina),
            c.begins + tail(c.begins.section(QLatin1Char(','), 0, 0).mid(4).toInt()))
            << c.quality << " " << c.videoQuality << " " << c.width << " " << c.fullscreen << " " << c.retina;
    // 0 and 3 share the highest rate, and the values outside 0, 1 and 3, even the negative one,
    // take the lowest instead of failing.
    const QList<std::pair<int, int>> rates = {{0, 12}, {1, 6}, {2, 3}, {3, 12}, {4, 3}, {-1, 3}};
    for (const auto& [quality, fps] : rates)
        EXPECT_EQ(VeskRecordConstants::gifFPS(quality), fps) << quality;
}

TEST(VeskConvertMp4ToGifJobFiltersTest, TheArgumentListWritesTheGifWithTransparentDifferences)
{
    // Order matters to ffmpeg: options apply to the file named after them, so the GIF flags stand
    // behind the input and before the output. The output path comes last, which a fake script
    // further down relies on.
    EXPECT_EQ(VeskConvertMp4ToGifJob::arguments("/r/rec.mp4", "FILTERS", "/r/rec.gif"),
              (QStringList{"-hide_banner", "-y", "-loglevel", "error", "-i", "/r/rec.mp4", "-filter_complex",
                           "FILTERS", "-gifflags", "+transdiff", "/r/rec.gif"}));
}

class VeskConvertMp4ToGifJobRunTest : public VideoJobTest
{
protected:
    // Runs one conversion to its end. The completions are declared before the manager and so are
    // destroyed after it, which keeps the receiver's target alive as long as the manager.
    QVariantList convert(const QString& movie, qint64 width, bool fullscreen)
    {
        Completions completions;
        VeskConvertMp4ToGifManager manager;
        manager.processVideo(QUrl::fromLocalFile(movie), width, fullscreen, completions.receiver<QUrl>());
        // This is EXPECT and not ASSERT because a fatal googletest check can only stand in a
        // function that returns nothing.
        EXPECT_TRUE(manager.manager().waitForAll(std::chrono::seconds(60)));
        return completions.values();
    }
};

TEST_F(VeskConvertMp4ToGifJobRunTest, ASuccessHandsBackTheGifBesideTheMovieAndDeletesTheMovie)
{
    useFFmpeg(writeFakeFFmpeg(folder(), 0));
    const QString movie = folder() + "/rec.mp4";
    TestFiles::write(movie);
    // Quality 1 stands for 6 frames a second, which is where the "fps=6" and tail(6) below come
    // from.
    VeskPreferences::setRecordQuality(1);

    const QVariantList results = convert(movie, 640, false);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().toUrl(), QUrl::fromLocalFile(folder() + "/rec.gif"));
    const QString graph = "fps=6, scale=640" + tail(6);
    // The expected list comes from the job's own builder, whose content is pinned by the argument
    // list test above; here only the paths and the graph handed to it are checked.
    EXPECT_EQ(recordedArguments(folder()),
              VeskConvertMp4ToGifJob::arguments(movie, graph, folder() + "/rec.gif"));
    EXPECT_EQ(linesTagged("[gif]"), (QStringList{"[gif] " + graph, "[gif] start conversion process",
                                                 "[gif] isRunning = 1", "[gif] conversion successful"}));
    const QDeadlineTimer deadline(5000); // the movie goes in the background
    // The loop sleeps without processing events, so the deletion must finish without help from
    // this thread's event loop.
    while (QFileInfo::exists(movie) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_FALSE(QFileInfo::exists(movie));
    EXPECT_TRUE(analytics->errors().isEmpty());
}

TEST_F(VeskConvertMp4ToGifJobRunTest, AFailureKeepsTheMovieAndReportsOnce)
{
    // A fake that succeeds with nothing to show: the shell loop leaves the last argument in
    // "last", which is the GIF path, and the redirect then creates that file with zero bytes.
    const auto emptyOutputFFmpeg = [this] {
        const QString path = folder() + "/empty output";
        TestFiles::write(path, "#!/bin/sh\nfor last; do :; done\n: > \"$last\"\nexit 0\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QString movie = folder() + "/rec.mp4";
    TestFiles::write(movie);
    struct Case
    {
        QString ffmpeg;
        QStringList lines;
        QStringList errors;
    };
    // The lines differ by how the run fails: text from ffmpeg is logged, a silent failure adds no
    // output line, and an empty GIF counts as a failure in spite of exit status 0. If ffmpeg
    // cannot start, the general error 1005 comes first and the job's own 1003 follows.
    const QList<Case> cases = {
        {writeFakeFFmpeg(folder(), 1, "rec.mp4: moov atom not found"),
         {"[gif] isRunning = 1", "[gif] conversion failed",
          "[gif] conversion output: rec.mp4: moov atom not found"},
         {"Kivra.VideoConversionError.MP4toGif 1003"}},
        {writeFakeFFmpeg(folder(), 1, {}, "silent"),
         {"[gif] isRunning = 1", "[gif] conversion failed"},
         {"Kivra.VideoConversionError.MP4toGif 1003"}},
        // ffmpeg ends with 0 but leaves an empty GIF (nothing moved on the screen).
        {emptyOutputFFmpeg(),
         {"[gif] isRunning = 1", "[gif] conversion wrote no output: " + folder() + "/rec.gif",
          "[gif] conversion failed"},
         {"Kivra.VideoConversionError.MP4toGif 1003"}},
        {folder() + "/missing",
         {"[gif] isRunning = 0"},
         {"Kivra.VideoConversionError.ffmpeg 1005", "Kivra.VideoConversionError.MP4toGif 1003"}},
    };
    for (const Case& c : cases) {
        // Log and analytics gather over the whole test, so both are emptied to leave only this
        // case's entries for the exact comparisons.
        log.clear();
        analytics->clear();
        useFFmpeg(c.ffmpeg);
        const QVariantList results = convert(movie, 640, false);
        ASSERT_EQ(results.size(), 1);
        EXPECT_TRUE(results.first().toUrl().isEmpty());
        // The first two lines, the filter graph and the start note, come before ffmpeg is started
        // and are skipped here; the success test checks them.
        QStringList lines = linesTagged("[gif]").mid(2);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(errorDomains(), c.errors);
        // The next case converts the same file again, so this also guards the rest of the loop.
        EXPECT_TRUE(QFileInfo::exists(movie));
        // In the empty output case the script did create this file, so the job has to remove it
        // after the failure.
        EXPECT_FALSE(QFileInfo::exists(folder() + "/rec.gif"));
    }
}

TEST_F(VeskConvertMp4ToGifJobRunTest, ARealMovieBecomesAnAnimatedGif)
{
    // No fake is set here, so the default executable does the work.
    const QString movie = folder() + "/rec.mp4";
    ASSERT_TRUE(makeClip(movie, 2, true, "320x240"));
    VeskPreferences::setRecordQuality(0);
    const QVariantList results = convert(movie, 160, false);
    ASSERT_EQ(results.size(), 1);
    const QString gif = results.first().toUrl().toLocalFile();
    // These six bytes open a GIF of the version that supports animation and transparency.
    EXPECT_EQ(TestFiles::read(gif).left(6), "GIF89a");
    const auto probed = probe(gif);
    ASSERT_TRUE(probed);
    // The clip was made with sound, and a GIF cannot hold any, so the video stream has to be the
    // only one.
    EXPECT_EQ(probed->streamTypes, QStringList{"video"});
    const QDeadlineTimer deadline(5000);
    while (QFileInfo::exists(movie) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_FALSE(QFileInfo::exists(movie));

    // A movie that is no movie keeps its place and gives no GIF.
    const QString broken = folder() + "/broken.mp4";
    TestFiles::write(broken, "not a movie");
    // A failed conversion still calls back once, with an empty URL, so first() has something to
    // return.
    EXPECT_TRUE(convert(broken, 160, false).first().toUrl().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(broken));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/broken.gif"));
}

namespace {
// A movie made by ffmpeg from a lavfi filter graph (no input file).
bool makeMovieFromGraph(const QString& path, const QString& graph)
{
    QProcess ffmpeg;
    ffmpeg.start("/usr/bin/ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-filter_complex", graph,
                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
    // The order matters: after a timeout or a failed start there is no result to ask for, and
    // after a crash the exit code means nothing.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

int gifFrameCount(const QString& path)
{
    // A GIF does not state its number of frames, so ffprobe has to decode the stream to count
    // them. The bare output format leaves just the number for toInt(); if the probe fails the
    // result is 0, which fails the caller's check.
    QProcess ffprobe;
    ffprobe.start("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    ffprobe.waitForFinished(30000);
    return ffprobe.readAllStandardOutput().trimmed().toInt();
}
} // namespace

// A screen that did not move, or moved only at the very end, still gives a GIF
// as long as the movie at every GIF quality, with more than one frame.
TEST_F(VeskConvertMp4ToGifJobRunTest, AStillOrNearlyStillMovieGivesAGifOfItsLength)
{
    struct Case
    {
        const char* name;
        int quality; // 0: 12 frames a second, 1: 6, 2: 3
        QString graph;
    };
    const QString still = "color=c=red:s=160x120:r=15:d=5";
    // 4.2 seconds of red and 0.8 of blue make 5 seconds, the same length as the still movie, so
    // one expected duration fits both.
    const QString nearlyStill = "color=c=red:s=160x120:r=15:d=4.2[a]; color=c=blue:s=160x120:r=15:d=0.8[b]; "
                                "[a][b] concat=n=2:v=1:a=0";
    const QList<Case> cases = {
        {"still", 1, still},
        {"still, a frame a second", 0, "color=c=red:s=160x120:r=1:d=5"},
        {"changes near the end", 1, nearlyStill},
        {"still, fewest frames", 2, still},
        {"changes near the end, fewest frames", 2, nearlyStill},
    };
    for (const Case& c : cases) {
        VeskPreferences::setRecordQuality(c.quality);
        const QString movie = folder() + QStringLiteral("/still.mp4");
        // A successful conversion deletes its movie, so each case has to make a new one.
        ASSERT_TRUE(makeMovieFromGraph(movie, c.graph)) << c.name;
        const QVariantList results = convert(movie, 160, false);
        ASSERT_EQ(results.size(), 1);
        const QString gif = results.first().toUrl().toLocalFile();
        ASSERT_FALSE(gif.isEmpty()) << c.name;
        const auto probed = probe(gif);
        ASSERT_TRUE(probed) << c.name;
        // At the lowest rate one frame lasts a third of a second, so 0.4 leaves room for little
        // more than one frame at the end.
        EXPECT_NEAR(probed->duration, 5.0, 0.4) << c.name;
        // Without its limit mpdecimate would reduce a still movie to a single frame. At 6 frames a
        // second there are about 30 frames, and dropping at most one in a row keeps about 15.
        EXPECT_GT(gifFrameCount(gif), 1) << c.name;
        // The next case writes to the same name, so a GIF left behind could pass for its result.
        QFile::remove(gif);
    }
}
