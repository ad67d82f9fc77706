// Stitching numbered frames with the real ffmpeg, and the retry with fewer
// frames when ffmpeg cannot open that many inputs.

#include "capture/ImageStitchJob.h"
#include "foundation/VeskPreferences.h"
#include "platform/JobCallback.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The job is given only an index and a result path, so it finds its frames by name in the folder
// of the result. Each test therefore starts with an empty folder, no recorded ffmpeg runs and a
// fresh recorder for error reports.
class ImageStitchJobTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        folder = TestEnvironment::root() + "/stitch";
        // Frames left by an earlier test would be stacked along with the new ones.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // The fake ffmpeg appends to this file, so an old one would add to the next test's count.
        QFile::remove(TestEnvironment::root() + "/runs");
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsReporter::install(analytics);
    }
    void TearDown() override
    {
        // Taken out before the base fixture cleans up, so nothing reported from then on reaches
        // this test's recorder.
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }

    // Frame i: 16 px wide, `height` rows of grey level 10 * i.
    void writeFrames(int count, int height = 2, const char* format = "PNG")
    {
        // Names count from 0, and the grey level tells which frame a row of the result came from.
        // Levels wrap at 256: frame 26 gets 260 % 256 = 4.
        for (int i = 0; i < count; ++i) {
            QImage frame(16, height, QImage::Format_RGB32);
            frame.fill(QColor(10 * i % 256, 10 * i % 256, 10 * i % 256));
            // A failed save marks the test as failed but leaves only this helper; the test's body
            // goes on.
            ASSERT_TRUE(frame.save(
                QDir(folder).filePath(QString("%1.%2").arg(i).arg(QString(format).toLower())), format));
        }
    }

    // The result lies in the frames' own folder, under a name that is not a number.
    QUrl output(const char* extension = "png") const
    {
        return QUrl::fromLocalFile(QDir(folder).filePath(QString("stitched.") + extension));
    }

    // A stand-in for ffmpeg: fails like the real one with too many inputs
    // when given more than `most` of them, else runs the real ffmpeg.
    QString fakeFFmpeg(int most, const QString& error)
    {
        const QString path = TestEnvironment::root() + "/fake-ffmpeg.sh";
        // Each start adds a line to the runs file, then the script counts the "-i" arguments.
        // Above the limit it prints the error to stderr and exits with 1; otherwise exec hands the
        // same arguments to the real ffmpeg. The error text stands in single quotes in the script,
        // so it must not contain one.
        TestFiles::write(path, QString("#!/bin/sh\n"
                                       "echo run >> %1/runs\n"
                                       "n=0; for a in \"$@\"; do [ \"$a\" = -i ] && n=$((n+1)); done\n"
                                       "if [ $n -gt %2 ]; then printf '%s\\n' '%3' >&2; exit 1; fi\n"
                                       "exec /usr/bin/ffmpeg \"$@\"\n")
                                   .arg(TestEnvironment::root())
                                   .arg(most)
                                   .arg(error)
                                   .toUtf8());
        // A freshly written file is not executable, and the job could not start it.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    // One "run" stands in the file for each start; without a start there is no file and the count
    // is 0.
    int runs() const { return TestFiles::read(TestEnvironment::root() + "/runs").count("run"); }

    QString folder;
    std::shared_ptr<RecordingAnalytics> analytics;
};

// Nothing is created under /f: these paths only go into argument lists.
QList<QUrl> urls(const QStringList& names)
{
    QList<QUrl> list;
    for (const QString& name : names)
        list.append(QUrl::fromLocalFile("/f/" + name));
    return list;
}

} // namespace

// The index is a frame's number, not its place in the list: with frames 0, 1, 3 and 7, index 5
// takes 0, 1 and 3. An index past the last frame takes them all, a negative one none.
TEST_F(ImageStitchJobTest, ArgumentsTakeTheListedFramesUpToTheIndex)
{
    struct Case
    {
        QStringList frames;
        qint64 index;
        QStringList inputs;
    };
    const QList<Case> cases = {
        {{"0.png", "1.png", "2.png", "3.png", "4.png", "5.png"}, 3, {"0.png", "1.png", "2.png", "3.png"}},
        {{"0.png", "1.png", "3.png", "7.png"}, 5, {"0.png", "1.png", "3.png"}},
        {{"0.png", "1.png"}, 40, {"0.png", "1.png"}},
        {{"0.png"}, -1, {}},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a count that was never written cannot pass for the 0 of the empty
        // case.
        int count = -1;
        const QStringList args = ImageStitchJob::arguments(urls(c.frames), c.index,
                                                           QUrl::fromLocalFile("/f/stitched.png"), &count);
        // "-y" lets ffmpeg overwrite an earlier result without asking, and "-loglevel error" keeps
        // other messages out of the text that is searched for the failed input.
        QStringList expected = {"-hide_banner", "-y", "-loglevel", "error"};
        for (const QString& input : c.inputs)
            expected << "-i"
                     << "/f/" + input;
        // With no inputs the list still ends in vstack=inputs=0, so a caller has to stop before
        // running ffmpeg with it.
        expected << "-filter_complex" << QString("vstack=inputs=%1").arg(c.inputs.size())
                 << "/f/stitched.png";
        EXPECT_EQ(args, expected) << c.index;
        EXPECT_EQ(count, c.inputs.size());
    }
}

TEST_F(ImageStitchJobTest, TheFailedInputIsReadFromTheErrorText)
{
    // The number is taken from the "#31:0" of a stream or from the frame's file name. An error
    // without either gives no number, even when it is one that leads to a retry.
    const QList<std::pair<QString, std::optional<qint64>>> cases = {
        {"Error while opening decoder for input stream #31:0 : Resource temporarily unavailable", 31},
        {"pthread_create failed: Resource temporarily unavailable.", std::nullopt},
        {"/tmp/capture/17.png: Too many open files", 17},
        {"Invalid data found when processing input", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ImageStitchJob::failedInput(text), expected) << text.toStdString();
    // This decides between trying again with fewer frames and giving up: unreadable data would
    // fail the same way with fewer inputs.
    EXPECT_TRUE(ImageStitchJob::isTooManyInputs("/tmp/capture/17.png: Too many open files"));
    EXPECT_FALSE(ImageStitchJob::isTooManyInputs("Invalid data found when processing input"));
}

TEST_F(ImageStitchJobTest, FramesAreStackedInNumberOrderAndTheResultIsPosted)
{
    VeskPreferences::setUploadFullResolutionImages(true);
    // Frames 0 to 11, while the job is asked for 10: the last one must stay out. Sorted as text,
    // 10 would come right after 1.
    writeFrames(12);
    // Neither a stitched result nor a grab has a number for a name.
    TestFiles::write(QDir(folder).filePath("grab-3.png"), "not a frame");
    // This is also the job's output path, so the old file has to be replaced.
    TestFiles::write(QDir(folder).filePath("stitched.png"), "an earlier result");
    qint64 postedIndex = -1;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(
        "scrollingScreenshotImageStitched",
        [&](const Notification& n) { postedIndex = n.object.value<ImageStitchPayloadPtr>()->imageIndex; },
        &context);

    auto job = ImageStitchJob::create({{"imageIndex", 10}, {"stitchURL", output()}});
    ASSERT_TRUE(job);
    std::optional<JobResult> result;
    job->onRun(JobCallback([&](const JobResult& r) { result = r; }));
    ASSERT_TRUE(result && result->isSuccess());
    // The test takes the place of the queue, calling onRun and then onRemove with its result; the
    // posted index is checked only after both.
    job->onRemove(*result);
    EXPECT_EQ(postedIndex, 10);

    const QImage stitched(output().toLocalFile());
    ASSERT_EQ(stitched.size(), QSize(16, 22)); // frames 0 to 10, 2 rows each
    // Row 2 * i is the first row of frame i, so row 20 must have the level 100 of frame 10.
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(qRed(stitched.pixel(0, 2 * i)), 10 * i) << i;
}

TEST_F(ImageStitchJobTest, TooManyInputsRetriesWithFewerFramesAndReportsOnce)
{
    VeskPreferences::setUploadFullResolutionImages(true);
    // Frames 0 to 40 make 41 inputs, more than the 29 the fake accepts.
    writeFrames(41);
    UserDefaults::standard().setString(
        "ffmpegPath",
        fakeFFmpeg(29, "Error while opening decoder for input stream #31:0 : Cannot allocate memory"));
    auto job = ImageStitchJob::create({{"imageIndex", 40}, {"stitchURL", output()}});
    ASSERT_TRUE(job);
    // The first run fails and names input 31, so the index drops from 40 to 28; frames 0 to 28 are
    // 29 inputs, which the second run accepts.
    ASSERT_TRUE(job->stitchImages());
    EXPECT_EQ(job->payload().imageIndex, 28); // 31 - 31 / 10
    EXPECT_EQ(runs(), 2);
    EXPECT_EQ(QImage(output().toLocalFile()).height(), 29 * 2);
    ASSERT_EQ(analytics->errors().size(), 1);
    EXPECT_EQ(analytics->errors().at(0).report.domain, "Kivra.ScrollingCapture.tooManyImages");
    EXPECT_EQ(analytics->errors().at(0).report.code, 2);
    // The report keeps the index first asked for, although the payload has moved on to 28.
    EXPECT_EQ(analytics->errors().at(0).properties.value("imageIndex"), "40");
}

TEST_F(ImageStitchJobTest, RetriesWithoutANumberShrinkByATenthUntilTheIndexRunsOut)
{
    VeskPreferences::setUploadFullResolutionImages(true);
    writeFrames(6);
    // Always failing: 5 -> 4 -> 3 -> 2 -> 1 -> (0: give up); below 10 a tenth is
    // nothing, so each attempt takes one frame fewer.
    UserDefaults::standard().setString(
        "ffmpegPath", fakeFFmpeg(0, "pthread_create failed: Resource temporarily unavailable."));
    auto job = ImageStitchJob::create({{"imageIndex", 5}, {"stitchURL", output()}});
    ASSERT_TRUE(job);
    EXPECT_FALSE(job->stitchImages());
    // The payload keeps the last index that was tried; the 0 that ended the retries is not stored.
    EXPECT_EQ(job->payload().imageIndex, 1);
    // Indexes 5, 4, 3, 2 and 1, that is 6 down to 2 inputs. All five runs fail, yet only one error
    // is reported.
    EXPECT_EQ(runs(), 5);
    EXPECT_EQ(analytics->errors().size(), 1);
}

TEST_F(ImageStitchJobTest, BadInputEndsWithoutAResult)
{
    // With this preference off the frames and the result are JPEG files; the tests above turn it
    // on and use PNG.
    VeskPreferences::setUploadFullResolutionImages(false);
    writeFrames(3, 2, "JPG");
    // The limit is far above the three frames, so here the script serves only to count runs.
    UserDefaults::standard().setString("ffmpegPath", fakeFFmpeg(100, "unused"));

    // A negative index: no ffmpeg run at all.
    auto negative = ImageStitchJob::create({{"imageIndex", -1}, {"stitchURL", output("jpg")}});
    ASSERT_TRUE(negative);
    EXPECT_FALSE(negative->stitchImages());
    EXPECT_EQ(runs(), 0);

    // One frame: copied as the result (vstack wants two inputs).
    auto single = ImageStitchJob::create({{"imageIndex", 0}, {"stitchURL", output("jpg")}});
    ASSERT_TRUE(single->stitchImages());
    EXPECT_EQ(runs(), 0);
    // The bytes are equal, so the frame was copied and not encoded again, which would have changed
    // a JPEG.
    EXPECT_EQ(TestFiles::read(output("jpg").toLocalFile()), TestFiles::read(QDir(folder).filePath("0.jpg")));

    // An unreadable frame: ffmpeg fails for good.
    TestFiles::write(QDir(folder).filePath("1.jpg"), "not an image");
    // The real ffmpeg from here on, so these runs are not counted.
    UserDefaults::standard().setString("ffmpegPath", "/usr/bin/ffmpeg");
    // Index 2 takes in the broken 1.jpg between two good frames.
    auto broken = ImageStitchJob::create({{"imageIndex", 2}, {"stitchURL", output("jpg")}});
    EXPECT_FALSE(broken->stitchImages());

    // ffmpeg that cannot start, and parameters that do not parse.
    UserDefaults::standard().setString("ffmpegPath", TestEnvironment::root() + "/no-such-ffmpeg");
    auto missing = ImageStitchJob::create({{"imageIndex", 2}, {"stitchURL", output("jpg")}});
    EXPECT_FALSE(missing->stitchImages());
    // An index given as text is refused, not converted; the next line leaves out the result path.
    EXPECT_FALSE(ImageStitchJob::create({{"imageIndex", "2"}, {"stitchURL", output("jpg")}}));
    EXPECT_FALSE(ImageStitchJob::create({{"imageIndex", 2}}));
}
