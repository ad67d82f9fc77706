// Segment playlists to MP4: the two argument lists, the failure report with
// its properties, and real playlists with two audio streams.

#include "video/VeskConvertToMP4Job.h"
#include "platform/JobManager.h"
#include "video/VeskConvertToMP4Manager.h"
#include "video/VideoJobFixture.h"
#include "video/VideoTestSupport.h"

#include <QDir>
#include <QFileInfo>

using namespace VideoTest;

namespace {
// The two audio streams are blended into one labelled output. Once a map is given ffmpeg stops
// choosing streams by itself, so the video has to be mapped as well. Filtered audio cannot be
// copied and is encoded as AAC, while the video passes through untouched.
const QStringList Mixing = {"-filter_complex",
                            "[a:0][a:1]amix=inputs=2[amixed]",
                            "-map",
                            "v:0",
                            "-map",
                            "[amixed]",
                            "-c:v",
                            "copy",
                            "-c:a",
                            "aac",
                            "-max_muxing_queue_size",
                            "1024",
                            "-async",
                            "1"};
// Without a map ffmpeg picks one video and one audio stream, so the second audio stream is left
// out. The bitstream filter rewrites the AAC headers used in transport stream segments into the
// form an MP4 needs; nothing is encoded again.
const QStringList Copying = {"-acodec", "copy", "-bsf:a", "aac_adtstoasc", "-vcodec", "copy"};

// Three one-second segments with two audio streams, listed with CR LF lines.
bool makePlaylist(const QString& folder)
{
    QDir().mkpath(folder);
    QProcess ffmpeg;
    // The output names are relative, so they land in this folder and the playlist lists bare
    // segment names.
    ffmpeg.setWorkingDirectory(folder);
    // Segments can be cut only at key frames. One every 25 frames at 25 frames a second allows a
    // cut each second, so 3 seconds give three segments; a list size of 0 keeps them all in the
    // playlist.
    ffmpeg.start("/usr/bin/ffmpeg", {"-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc=size=160x120:rate=25:duration=3",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=440:duration=3",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=660:duration=3",
                                     "-map",
                                     "0:v",
                                     "-map",
                                     "1:a",
                                     "-map",
                                     "2:a",
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "ultrafast",
                                     "-g",
                                     "25",
                                     "-pix_fmt",
                                     "yuv420p",
                                     "-c:a",
                                     "aac",
                                     "-f",
                                     "hls",
                                     "-hls_time",
                                     "1",
                                     "-hls_list_size",
                                     "0",
                                     "-hls_segment_filename",
                                     "seg%d.ts",
                                     "local.m3u8"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return false;
    const QString playlist = folder + "/local.m3u8";
    QByteArray text = TestFiles::read(playlist);
    // Done after ffmpeg has finished, since the line ends are part of what the conversion has to
    // cope with.
    text.replace("\n", "\r\n");
    TestFiles::write(playlist, text);
    // The playlist's tags are in capitals, so "seg" matches only the file names and the count is
    // the number of segments listed.
    return text.count("seg") == 3;
}
} // namespace

class VeskConvertToMP4JobTest : public VideoJobTest
{
protected:
    // An empty output becomes an empty URL, which leaves the place to the job: beside the
    // playlist, with the ending mp4. The wait makes sure the completion has come before the values
    // are read.
    QVariantList convert(const QString& playlist, const QString& output, bool mix)
    {
        Completions completions;
        VeskConvertToMP4Manager manager;
        manager.processVideo(QUrl::fromLocalFile(playlist),
                             output.isEmpty() ? QUrl() : QUrl::fromLocalFile(output), mix,
                             completions.receiver<QUrl>());
        EXPECT_TRUE(manager.manager().waitForAll(std::chrono::seconds(60)));
        return completions.values();
    }
};

TEST_F(VeskConvertToMP4JobTest, ThePlaylistGivesAnMP4BesideItOrWhereAsked)
{
    useFFmpeg(writeFakeFFmpeg(folder(), 0));
    const QString playlist = folder() + "/rec/local.m3u8";
    // A header is enough: the fake does not convert anything, and the file only has to exist for
    // the log line about the manifest.
    TestFiles::write(playlist, "#EXTM3U\r\n");
    struct Case
    {
        bool mix;
        QString output;
        QString expected;
        QStringList tail;
    };
    // The first two cases differ only in mixing and share one target, so the argument tail is what
    // tells them apart. The third shows that a given output path is used unchanged.
    const QList<Case> cases = {
        {false, {}, folder() + "/rec/local.mp4", Copying},
        {true, {}, folder() + "/rec/local.mp4", Mixing},
        {false, folder() + "/elsewhere/joined.mp4", folder() + "/elsewhere/joined.mp4", Copying},
    };
    for (const Case& c : cases) {
        // The log lines are compared as a whole list, so those of the case before must go. The
        // analytics are left alone, so the check after the loop covers the three runs together.
        log.clear();
        const QVariantList results = convert(playlist, c.output, c.mix);
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.first().toUrl(), QUrl::fromLocalFile(c.expected));
        // The shared opening, the part that depends on mixing, and the output path at the very end
        // make up the full list.
        EXPECT_EQ(recordedArguments(folder()),
                  QStringList({"-hide_banner", "-y", "-loglevel", "error", "-i", playlist}) + c.tail +
                      QStringList{c.expected});
        EXPECT_EQ(linesTagged("[m3u82mp4]"),
                  (QStringList{QString("[m3u82mp4] mix: ") + (c.mix ? "true" : "false"),
                               "[m3u82mp4] manifest exists: true", "[m3u82mp4] isRunning = 1",
                               "[m3u82mp4] conversion successful"}));
    }
    EXPECT_TRUE(analytics->errors().isEmpty());
}

TEST_F(VeskConvertToMP4JobTest, AMissingPlaylistFailsOnceWithWhatTheFolderHolds)
{
    const QString playlist = folder() + "/rec/local.m3u8";
    // The folder holds one segment and one hidden file but no playlist, so the report has
    // something to count.
    TestFiles::write(folder() + "/rec/seg0.ts");
    TestFiles::write(folder() + "/rec/.hidden");
    const QVariantList results = convert(playlist, {}, true);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().toUrl().isEmpty());
    EXPECT_TRUE(log.has("[m3u82mp4] manifest exists: false", spdlog::level::info));
    EXPECT_TRUE(log.has("[m3u82mp4] conversion failed", spdlog::level::info));
    EXPECT_TRUE(log.has("[m3u82mp4] conversion output: ", spdlog::level::info));
    ASSERT_EQ(errorDomains(), QStringList{"Kivra.VideoConversionError.m3u8toMP4 1001"});
    // The count of 2 includes the hidden file but not the entries for the folder itself and its
    // parent. All three values are strings, also the number and the flags.
    EXPECT_EQ(analytics->errors().first().properties,
              (QVariantMap{{"manifest", "false"}, {"items", "2"}, {"mix", "true"}}));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/rec/local.mp4"));

    // Without ffmpeg: the start error at once, then the job's own.
    analytics->clear();
    useFFmpeg(folder() + "/missing");
    EXPECT_TRUE(convert(playlist, {}, false).first().toUrl().isEmpty());
    EXPECT_TRUE(log.has("[m3u82mp4] isRunning = 0", spdlog::level::info));
    EXPECT_EQ(errorDomains(), (QStringList{"Kivra.VideoConversionError.ffmpeg 1005",
                                           "Kivra.VideoConversionError.m3u8toMP4 1001"}));
}

TEST_F(VeskConvertToMP4JobTest, ARealPlaylistWithTwoAudioStreamsGivesOneAudioStream)
{
    ASSERT_TRUE(makePlaylist(folder() + "/rec"));
    for (const bool mix : {false, true}) {
        // The outputs go one level above the playlist, which keeps the file count at the end of
        // the test meaningful.
        const QString output = folder() + (mix ? "/mixed.mp4" : "/copied.mp4");
        const QVariantList results = convert(folder() + "/rec/local.m3u8", output, mix);
        ASSERT_EQ(results.size(), 1);
        ASSERT_EQ(results.first().toUrl(), QUrl::fromLocalFile(output)) << mix;
        const auto probed = probe(output);
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->count("video"), 1) << mix;
        // One stream is right in both modes for different reasons: copying takes one of the two,
        // mixing blends them.
        EXPECT_EQ(probed->count("audio"), 1) << mix;
        EXPECT_NEAR(probed->duration, 3.0, 0.1) << mix;
    }
    // One playlist and three segments make 4. Unlike the GIF job, which deletes its movie after a
    // success, this one leaves its input in place even after two conversions.
    EXPECT_EQ(QDir(folder() + "/rec").entryList(QDir::Files).size(), 4); // the playlist and its segments stay
    EXPECT_TRUE(analytics->errors().isEmpty());
}
