// Trimming and cutting: the argument lists, the run with a fake and with the
// real ffmpeg, and the private copy of an earlier result.

#include "video/VeskTrimVideoJob.h"
#include "foundation/VeskPath.h"
#include "platform/JobManager.h"
#include "video/VeskTrimVideoJobManager.h"
#include "video/VideoJobFixture.h"
#include "video/VideoTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace VideoTest;

namespace {
// Checks the trim job on two levels. The argument tests call the static arguments() and compare
// whole lists, without starting a process. The run tests send an edit through
// VeskTrimVideoJobManager, with a fake or the real ffmpeg, and look at the URL handed back, the
// log and the reported errors. Each edit is given as two ranges, from the clip's start to the left
// terminal and from the right terminal to the clip's end. The isCut flag decides whether the part
// between the terminals is kept (false) or dropped (true).
const QString P = "/clips/Recording 12.mp4";
const QString O = "/tmp/kivra/Recording 12.mp4";

// The range starts at 0, so its length and its end are the same number.
VeskTimeRange upTo(qint64 left)
{
    return {0, left};
}
// Takes the end, not a length. With both values equal, as in from(30000, 30000), the range is
// empty and the right terminal sits at the clip's end.
VeskTimeRange from(qint64 right, qint64 end)
{
    return VeskTimeRange::fromStartToEnd(right, end);
}
} // namespace

TEST(VeskTrimVideoJobArgumentsTest, EachKindOfEditGivesItsList)
{
    // The common end of the edits that leave a single piece: the video stream is copied and only
    // the audio is encoded.
    const QStringList copyTail = {"-async", "1",       "-acodec",   "aac", "-vcodec",
                                  "copy",   "-preset", "ultrafast", O};
    struct Case
    {
        const char* what;
        VeskTimeRange fromTime, toTime;
        bool isCut;
        QStringList expected;
    };
    // A trim seeks to the left terminal and lasts up to the right one: 12800 - 5300 = 7500 ms. A
    // cut at either edge also leaves one piece, but there -ss and -t are the piece's start and
    // end, each plus 1 ms: 12800 to 30000 gives 12801ms and 30001ms, 0 to 5300 gives 1ms and
    // 5301ms.
    const QList<Case> cases = {
        {"trim 5.3 s to 12.8 s", upTo(5300), from(12800, 30000), false,
         QStringList{"-hide_banner", "-y", "-ss", "5300ms", "-i", P, "-t", "7500ms"} + copyTail},
        {"trim of the whole clip", upTo(0), from(30000, 30000), false,
         QStringList{"-hide_banner", "-y", "-ss", "0ms", "-i", P, "-t", "30000ms"} + copyTail},
        {"cut from the start", upTo(0), from(12800, 30000), true,
         QStringList{"-hide_banner", "-y", "-ss", "12801ms", "-i", P, "-t", "30001ms"} + copyTail},
        {"cut to the end", upTo(5300), from(30000, 30000), true,
         QStringList{"-hide_banner", "-y", "-ss", "1ms", "-i", P, "-t", "5301ms"} + copyTail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VeskTrimVideoJob::arguments(P, O, c.fromTime, c.toTime, c.isCut, true), c.expected)
            << c.what;
}

TEST(VeskTrimVideoJobArgumentsTest, AMiddleCutKeepsBothSidesToTheMillisecond)
{
    // Two pieces remain, 0 to 5.3 s and 12.8 to 30 s, 22.5 s together. Each one has its timestamps
    // reset to start at zero, which concat expects of its inputs. Picture and sound go through
    // chains of their own and are joined separately.
    const QString filter =
        "[0:v]trim=duration=5.3,setpts=PTS-STARTPTS[va]; "
        "[0:v]trim=start=12.8:end=30,setpts=PTS-STARTPTS[vb]; "
        "[va][vb]concat=n=2:v=1:a=0[outv]; [0:a]atrim=duration=5.3,asetpts=PTS-STARTPTS[aa]; "
        "[0:a]atrim=start=12.8:end=30,asetpts=PTS-STARTPTS[ab]; [aa][ab]concat=n=2:v=0:a=1[outa]";
    // Filters work on decoded frames, so a middle cut cannot copy the video stream and encodes it
    // with libx264. The joined streams reach the output through the two -map labels.
    EXPECT_EQ(VeskTrimVideoJob::arguments(P, O, upTo(5300), from(12800, 30000), true, true),
              (QStringList{"-hide_banner", "-y", "-i", P, "-filter_complex", filter, "-map", "[outv]", "-map",
                           "[outa]", "-cc_stream_map", "ccgroup:cc,instreamid:CC1,language:en", "-acodec",
                           "aac", "-vcodec", "libx264", "-preset", "ultrafast", O}));

    // Without audio: no audio chain and one map. Terminals within one second
    // of each other cut exactly what lies between them.
    const QStringList silent = VeskTrimVideoJob::arguments(P, O, upTo(5900), from(6200, 9005), true, false);
    // The filter text is the argument right after its flag. The 300 ms between 5900 and 6200 are
    // dropped, and 9005 must keep its inner zeros as 9.005.
    EXPECT_EQ(silent.at(silent.indexOf("-filter_complex") + 1),
              "[0:v]trim=duration=5.9,setpts=PTS-STARTPTS[va]; [0:v]trim=start=6.2:end=9.005,"
              "setpts=PTS-STARTPTS[vb]; [va][vb]concat=n=2:v=1:a=0[outv]");
    EXPECT_EQ(silent.count("-map"), 1);
}

TEST(VeskTrimVideoJobArgumentsTest, MillisecondsReadAsSeconds)
{
    // Trailing zeros of the fraction go and leading ones stay: 10 ms is 0.010 and reads "0.01",
    // 3600120 ms is 3600.120 and reads "3600.12". Whole seconds carry no point.
    const QList<std::pair<qint64, QString>> cases = {
        {0, "0"},          {1, "0.001"},  {10, "0.01"},        {5300, "5.3"},
        {12805, "12.805"}, {30000, "30"}, {3600120, "3600.12"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(VeskTrimVideoJob::seconds(ms), text) << ms;
}

class VeskTrimVideoJobRunTest : public VideoJobTest
{
protected:
    // Runs one edit through a manager and waits until its job has gone.
    QVariantList edit(const QString& input, VeskTimeRange fromTime, VeskTimeRange toTime, bool isCut)
    {
        // Must outlive the manager, because the receiver points to it; the order of these two
        // declarations ensures that.
        Completions completions;
        VeskTrimVideoJobManager manager;
        manager.processVideo(QUrl::fromLocalFile(input), fromTime, toTime, isCut,
                             completions.receiver<QUrl>());
        // The answers are read only after the job has ended, so a completion called twice during
        // the run would show up in the count.
        EXPECT_TRUE(manager.manager().waitForAll(std::chrono::seconds(60)));
        return completions.values();
    }
};

TEST_F(VeskTrimVideoJobRunTest, ASuccessfulRunHandsBackTheResultInTheTemporaryFolder)
{
    useFFmpeg(writeFakeFFmpeg(folder(), 0));
    const QString input = folder() + "/Recording 12.mp4";
    TestFiles::write(input);
    const QString output = VeskPath::temporaryDirectory() + "Recording 12.mp4";
    // The fake overwrites its last argument, so the content alone tells this earlier file from a
    // new result.
    TestFiles::write(output, "an earlier result"); // removed before the run

    const QVariantList results = edit(input, upTo(5300), from(12800, 30000), false);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().toUrl(), QUrl::fromLocalFile(output));
    EXPECT_EQ(TestFiles::read(output), "fake output"); // the old file went first; the run wrote anew
    // The input is a plain file and not a clip with sound, so the job finds no audio and the
    // expected list is built with audio off.
    EXPECT_EQ(recordedArguments(folder()),
              VeskTrimVideoJob::arguments(input, output, upTo(5300), from(12800, 30000), false, false));
    // Comparing the whole list also fixes the order of the messages and rules out further lines
    // with this tag.
    QStringList lines;
    for (const auto& line : log.startingWith("[trimVideo]"))
        lines << line.message;
    EXPECT_EQ(lines, (QStringList{"[trimVideo] audio: false", "[trimVideo] starting conversion process",
                                  "[trimVideo] conversion args " + recordedArguments(folder()).join(' '),
                                  "[trimVideo] isRunning = 1", "[trimVideo] conversion successful"}));
    EXPECT_TRUE(analytics->errors().isEmpty());
}

TEST_F(VeskTrimVideoJobRunTest, AFailingOrMissingFFmpegReportsTheTrimErrorOnce)
{
    const QString input = folder() + "/clip.mp4";
    TestFiles::write(input);
    struct Case
    {
        QString ffmpeg;
        QString running;
        QString output;
    };
    // Both failing scripts are written before the first run, so the second needs a name of its own
    // or it would replace the first. The third path leads to no program, so the process never gets
    // to run and the log says isRunning = 0.
    const QList<Case> cases = {
        {writeFakeFFmpeg(folder(), 1, "clip.mp4: Invalid data found"), "[trimVideo] isRunning = 1",
         "[trimVideo] conversion output: clip.mp4: Invalid data found"},
        {writeFakeFFmpeg(folder(), 1, {}, "silent"), "[trimVideo] isRunning = 1", {}},
        {folder() + "/no such ffmpeg", "[trimVideo] isRunning = 0", {}},
    };
    for (const Case& c : cases) {
        // The counts below are per case, so messages and errors of the previous case have to go
        // first.
        log.clear();
        analytics->clear();
        useFFmpeg(c.ffmpeg);
        const QVariantList results = edit(input, upTo(1000), from(2000, 3000), true);
        ASSERT_EQ(results.size(), 1) << c.ffmpeg.toStdString();
        EXPECT_TRUE(results.first().toUrl().isEmpty());
        EXPECT_TRUE(log.has(c.running, spdlog::level::info));
        EXPECT_TRUE(log.has("[trimVideo] conversion failed", spdlog::level::info));
        // The output line is expected only when ffmpeg wrote error text; a silent failure must not
        // log an empty one.
        EXPECT_EQ(log.startingWith("[trimVideo] conversion output: ").size(), c.output.isEmpty() ? 0 : 1);
        if (!c.output.isEmpty()) {
            EXPECT_TRUE(log.has(c.output, spdlog::level::info));
        }
        ASSERT_EQ(analytics->errors().size(), 1);
        EXPECT_EQ(analytics->errors().first().report.domain, "Kivra.VideoConversionError.trim");
        EXPECT_EQ(analytics->errors().first().report.code, 1002);
        EXPECT_TRUE(QFileInfo::exists(input));
    }
}

TEST_F(VeskTrimVideoJobRunTest, AnEarlierResultIsReadFromAPrivateCopy)
{
    useFFmpeg(writeFakeFFmpeg(folder(), 0));
    // The input lies where the job puts its output, under the same name. An old output is removed
    // before the run, so reading this file in place would lose the source; the job has to read a
    // copy.
    const QString earlier = VeskPath::temporaryDirectory() + "clip.mp4";
    TestFiles::write(earlier, "first edit");
    const QVariantList results = edit(earlier, upTo(1000), from(2000, 3000), false);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().toUrl(), QUrl::fromLocalFile(earlier));
    const QStringList args = recordedArguments(folder());
    // The path ffmpeg was given to read is the argument after -i.
    const QString read = args.at(args.indexOf("-i") + 1);
    EXPECT_NE(read, earlier);
    EXPECT_TRUE(QFileInfo(read).fileName().startsWith("clip ")) << read.toStdString();
    EXPECT_TRUE(read.endsWith(".mp4"));
    // The copy still holds the first edit after the run, while the earlier path now belongs to the
    // new result.
    EXPECT_EQ(TestFiles::read(read), "first edit");
    // The number goes between base name and extension with its fraction intact.
    EXPECT_EQ(VeskTrimVideoJob::privateCopyName("clip", "mp4", 787654321.25), "clip 787654321.25.mp4");
}

TEST_F(VeskTrimVideoJobRunTest, AnEarlierResultThatCannotBeCopiedEndsWithTheNoInputError)
{
    useFFmpeg(writeFakeFFmpeg(folder(), 0));
    // The path is in the temporary folder, so the job wants a private copy, but no file was
    // written there. It must end with the separate no-input error and not with the general trim
    // error 1002.
    const QString gone = VeskPath::temporaryDirectory() + "gone.mp4";
    const QVariantList results = edit(gone, upTo(1000), from(2000, 3000), false);
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().toUrl().isEmpty());
    EXPECT_TRUE(recordedArguments(folder()).isEmpty()); // ffmpeg never ran
    ASSERT_EQ(analytics->errors().size(), 1);
    EXPECT_EQ(analytics->errors().first().report.domain, "Kivra.VideoConversionError.trimNoInput");
    EXPECT_EQ(analytics->errors().first().report.code, 1004);
}

// The real ffmpeg on a 3 s clip of 25 fps: every edit lasts what the
// terminals say, within one frame.
TEST_F(VeskTrimVideoJobRunTest, RealEditsLastWhatTheTerminalsSay)
{
    // Clips with and without sound take different filter graphs in a middle cut, so every edit
    // runs on both.
    for (const bool audio : {true, false}) {
        const QString input = folder() + (audio ? "/with audio.mp4" : "/silent.mp4");
        ASSERT_TRUE(makeClip(input, 3, audio));
        struct Case
        {
            const char* what;
            VeskTimeRange fromTime, toTime;
            bool isCut;
            double expected;
        };
        // A frame lasts 40 ms at 25 fps and all terminals are multiples of that, so cuts fall on
        // frame borders. The trim keeps 2.24 - 0.52 = 1.72 s; the middle cut keeps 1.04 s before
        // and 3 - 2.28 = 0.72 s after, 1.76 s in all.
        const QList<Case> cases = {
            {"trim", upTo(520), from(2240, 3000), false, 1.72},
            {"cut from the start", upTo(0), from(1200, 3000), true, 1.8},
            {"cut to the end", upTo(1760), from(3000, 3000), true, 1.76},
            {"cut in the middle", upTo(1040), from(2280, 3000), true, 1.76},
        };
        for (const Case& c : cases) {
            const QVariantList results = edit(input, c.fromTime, c.toTime, c.isCut);
            ASSERT_EQ(results.size(), 1) << c.what;
            // A failed edit answers with an empty URL, which gives an empty path and stops at the
            // next check before ffprobe is asked.
            const QString output = results.first().toUrl().toLocalFile();
            ASSERT_FALSE(output.isEmpty()) << c.what << (audio ? " with audio" : " silent");
            const auto probed = probe(output);
            ASSERT_TRUE(probed) << c.what;
            EXPECT_NEAR(probed->duration, c.expected, 0.04) << c.what << (audio ? " with audio" : " silent");
            // The edit must neither lose the sound track nor add one to a silent clip.
            EXPECT_EQ(probed->count("audio"), audio ? 1 : 0) << c.what;
            EXPECT_EQ(probed->count("video"), 1) << c.what;
        }
    }
    EXPECT_TRUE(analytics->errors().isEmpty());
}
