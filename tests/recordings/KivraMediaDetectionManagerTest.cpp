/*
 * Exercises the track checks made on recorded movie files and the delayed check, the watchdog,
 * that runs once after a recording starts. The suite makes its sample movies with ffmpeg once, and
 * the tests reach them through the shared files pointer. The fixture counts the video-failed
 * notifications on the main thread while file analysis answers on another one, so tests wait for
 * the answer before they compare counts. Delays are shortened through a static scale that the
 * fixture puts back to 1.0 after each test.
 */
#include "recordings/KivraMediaDetectionManager.h"
#include "foundation/MainThreadMarks.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "recordings/RecordingNotifications.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Small movies made by ffmpeg once for the whole suite.
class MediaFiles
{
public:
    MediaFiles() : m_folder(QStringLiteral("/tmp/kivra-media-XXXXXX")) {}

    // Each step runs only if the one before it succeeded. writeTruncated() reads the movie at
    // both(), so it has to come after the ffmpeg call that makes it.
    bool make()
    {
        const QString picture = QStringLiteral("testsrc=size=64x48:rate=15");
        const QString sound = QStringLiteral("sine=frequency=440:sample_rate=44100");
        return ffmpeg({"-f", "lavfi", "-i", picture, "-t", "0.5", "-c:v", "mpeg4"}, videoOnly()) &&
               ffmpeg({"-f", "lavfi", "-i", sound, "-t", "0.5", "-c:a", "aac"}, audioOnly()) &&
               ffmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-t", "0.5", "-c:v", "mpeg4",
                       "-c:a", "aac"},
                      both()) &&
               ffmpeg({"-f", "lavfi", "-i", sound, "-t", "0.5", "-c:a", "aac"}, audioSegment()) &&
               writeCorrupt() && writeTruncated();
    }

    // The space in the name needs no quoting: QProcess hands the arguments over as a list, with no
    // shell in between.
    QString videoOnly() const { return m_folder.filePath(QStringLiteral("video only.mov")); }
    QString audioOnly() const { return m_folder.filePath(QStringLiteral("audio-only.mov")); }
    QString both() const { return m_folder.filePath(QStringLiteral("both.mov")); }
    // ffmpeg picks the container by the ending, so this one is an MPEG transport stream and not a
    // QuickTime movie.
    QString audioSegment() const { return m_folder.filePath(QStringLiteral("segment.ts")); }
    QString corrupt() const { return m_folder.filePath(QStringLiteral("corrupt.mov")); }
    QString truncated() const { return m_folder.filePath(QStringLiteral("truncated.mov")); }
    // make() never writes this one, so the path has no file behind it.
    QString missing() const { return m_folder.filePath(QStringLiteral("missing.mov")); }

private:
    bool ffmpeg(const QStringList& arguments, const QString& output)
    {
        QProcess process;
        process.start(QStringLiteral("ffmpeg"),
                      QStringList{"-v", "error", "-y"} + arguments + QStringList{output});
        // waitForFinished() is false when ffmpeg cannot be started or takes longer than 30
        // seconds; the exit code counts only after a finish.
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }
    bool writeCorrupt()
    {
        QFile file(corrupt());
        QByteArray noise(4096, '\0');
        // A fixed pattern, the same on every run: it begins 0, 138, 25 and repeats after 251
        // bytes.
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919) % 251);
        return file.open(QIODevice::WriteOnly) && file.write(noise) == noise.size();
    }
    // The first kilobyte of a movie whose index is at its end.
    bool writeTruncated()
    {
        QFile source(both());
        QFile target(truncated());
        // A source shorter than 1024 bytes makes read() return less, and the setup then fails
        // instead of passing off a whole movie as a cut one.
        return source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly) &&
               target.write(source.read(1024)) == 1024;
    }

    QTemporaryDir m_folder;
};

// Set between SetUpTestSuite() and TearDownTestSuite(), null outside them. Deleting it also
// removes the temporary folder with the movies.
MediaFiles* files = nullptr;

class KivraMediaDetectionManagerTest : public KivraTest
{
protected:
    static void SetUpTestSuite()
    {
        files = new MediaFiles;
        // The result is only kept here. SetUp() asserts it, so a test without its movies stops
        // with a message before its body runs.
        made = files->make();
    }
    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }
    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_TRUE(made) << "ffmpeg could not make the test movies";
        token = NotificationCenter::defaultCenter().addObserver(RecordingNotifications::videoFailed(),
                                                                [this](const Notification&) {
                                                                    EXPECT_TRUE(Dispatch::isMainThread());
                                                                    ++failures;
                                                                });
    }
    void TearDown() override
    {
        // The observer holds the address of this fixture, so it has to go before the fixture does.
        NotificationCenter::defaultCenter().removeObserver(token);
        // The scale is static and would otherwise carry over into the next test.
        KivraMediaDetectionManager::setDelayScale(1.0);
        KivraTest::TearDown();
    }

    static inline bool made = false;
    NotificationCenter::Token token = 0;
    // A plain int is enough: the observer that raises it is expected on the main thread, where the
    // tests read it.
    int failures = 0;
    LogCapture log;
};

TEST_F(KivraMediaDetectionManagerTest, TrackChecksOnMovies)
{
    struct Case
    {
        QString path;
        bool hasMedia;
        QString line; // empty: nothing logged
    };
    // Either kind of track counts as media. The number after Tracks follows the audio: 0 for the
    // movie with only video, 1 for the one with both. Unreadable and missing files still log a
    // line, an empty path does not.
    const std::vector<Case> cases = {
        {files->videoOnly(), true, QStringLiteral("[md] Video: true - Audio: false - Tracks: 0")},
        {files->audioOnly(), true, QStringLiteral("[md] Video: false - Audio: true - Tracks: 1")},
        {files->both(), true, QStringLiteral("[md] Video: true - Audio: true - Tracks: 1")},
        {files->audioSegment(), true, QStringLiteral("[md] Video: false - Audio: true - Tracks: 1")},
        {files->corrupt(), false, QStringLiteral("[md] Video: false - Audio: false - Tracks: 0")},
        {files->truncated(), false, QStringLiteral("[md] Video: false - Audio: false - Tracks: 0")},
        {files->missing(), false, QStringLiteral("[md] Video: false - Audio: false - Tracks: 0")},
        {QString(), false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Lines from the round before would spoil the check for exactly one line.
        log.clear();
        EXPECT_EQ(KivraMediaDetectionManager::hasMediaAtFileURL(c.path), c.hasMedia);
        if (c.line.isEmpty()) {
            EXPECT_TRUE(log.lines().isEmpty());
        } else {
            // Fatal, because the next line reads element 0.
            ASSERT_EQ(log.startingWith(QStringLiteral("[md]")).size(), 1);
            EXPECT_EQ(log.startingWith(QStringLiteral("[md]"))[0].message, c.line);
        }

        // The asynchronous form answers the same, once, off the main thread.
        std::atomic<int> answers{0};
        // Both flags start at the wrong value, so the checks below pass only if the callback has
        // written them.
        std::atomic<bool> answer{!c.hasMedia};
        std::atomic<bool> onMain{true};
        KivraMediaDetectionManager::hasMediaInFileAt(c.path, [&](bool hasMedia) {
            answer = hasMedia;
            onMain = Dispatch::isMainThread();
            // Raised last: once the count is seen as 1, the other two values are already in place.
            ++answers;
        });
        QTRY_COMPARE_WITH_TIMEOUT(answers.load(), 1, 10000);
        EXPECT_EQ(answer.load(), c.hasMedia);
        EXPECT_FALSE(onMain.load());
    }
    // Track checks never count or post.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(failures, 0);
}

TEST_F(KivraMediaDetectionManagerTest, TheWatchdogWaitsEightOrElevenSecondsAndRunsOnce)
{
    // 8000 ms become 80 ms and 11000 ms become 110 ms.
    KivraMediaDetectionManager::setDelayScale(0.01);
    for (const bool countdown : {false, true}) {
        SCOPED_TRACE(countdown ? "countdown" : "no countdown");
        VeskPreferences::setShowCountDownOnHD(countdown);
        KivraMediaDetectionManager manager(false);
        int runs = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 ranAfter = -1;
        // As the file recording does: nothing started, so the counter goes to 1.
        manager.scheduleMediaDetectionWithDetectionBlock([&] {
            EXPECT_TRUE(Dispatch::isMainThread());
            ++runs;
            ranAfter = clock.elapsed();
            // Setting the counter to 1 on a file recording is what posts the failure checked
            // further down; the watchdog itself posts nothing.
            manager.setEmptyVideoParts(1);
        });
        // The pending delay is reported before scaling, so it reads 8000 and not 80.
        EXPECT_EQ(manager.pendingDetectionDelayMs(), countdown ? 11000 : 8000);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 10000);
        // 5 ms less than the scaled delays of 110 and 80 ms, as slack for the timer.
        EXPECT_GE(ranAfter, countdown ? 105 : 75);
        EXPECT_TRUE(manager.isMediaDetectedCompleted());
        // -1 means that nothing is armed.
        EXPECT_EQ(manager.pendingDetectionDelayMs(), -1);
        // The count runs on across both rounds, with one post in each: 1 after the first, 2 after
        // the second.
        QTRY_COMPARE_WITH_TIMEOUT(failures, countdown ? 2 : 1, 10000);

        // Fired once for good: a new schedule logs and arms nothing.
        log.clear();
        manager.scheduleMediaDetectionWithDetectionBlock([&] { ++runs; });
        // The start line is still written although no timer follows it.
        EXPECT_EQ(log.startingWith(QStringLiteral("[md] start media detection")).size(), 1);
        EXPECT_EQ(manager.pendingDetectionDelayMs(), -1);
        // 200 ms is longer than either scaled delay, so a second timer would have fired by then.
        ASSERT_TRUE(MainThreadMarks::waitPastTimers(200));
        EXPECT_EQ(runs, 1);
    }
}

TEST_F(KivraMediaDetectionManagerTest, StoppingDisarmsAndALaterScheduleStartsAFullDelay)
{
    // 800 ms for the watchdog: the pause after 80 ms comes well before it.
    KivraMediaDetectionManager::setDelayScale(0.1);
    KivraMediaDetectionManager manager(false);
    int runs = 0;
    // With nothing armed, stopping does nothing and logs nothing.
    manager.stopMediaDetection();
    EXPECT_TRUE(log.startingWith(QStringLiteral("[md] stop media detection")).isEmpty());

    manager.scheduleMediaDetectionWithDetectionBlock([&] { ++runs; });
    QTest::qWait(80);             // the recording runs a while
    manager.stopMediaDetection(); // a pause
    EXPECT_EQ(log.startingWith(QStringLiteral("[md] stop media detection")).size(), 1);
    manager.stopMediaDetection();
    // The second stop finds the timer already disarmed, so the count stays at 1.
    EXPECT_EQ(log.startingWith(QStringLiteral("[md] stop media detection")).size(), 1);
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(900));
    EXPECT_EQ(runs, 0);
    // A stopped watchdog does not count as completed, which is why the later schedule may arm it
    // again.
    EXPECT_FALSE(manager.isMediaDetectedCompleted());

    // The resume: the full delay again, from now.
    QElapsedTimer clock;
    clock.start();
    qint64 ranAfter = -1;
    manager.scheduleMediaDetectionWithDetectionBlock([&] {
        ++runs;
        ranAfter = clock.elapsed();
    });
    // The 80 ms already spent stand for 800 unscaled, so carrying on with the rest would show 7200
    // here.
    EXPECT_EQ(manager.pendingDetectionDelayMs(), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 10000);
    // The full 800 ms less 5 ms of slack; a timer that went on from the pause would fire after
    // about 720.
    EXPECT_GE(ranAfter, 795);
    EXPECT_EQ(failures, 0);
}

TEST_F(KivraMediaDetectionManagerTest, TheBlockRunsEvenWhenTheManagerIsGone)
{
    KivraMediaDetectionManager::setDelayScale(0.01);
    int runs = 0;
    {
        // Destroying the manager is not the same as stopping it: the armed block still runs, so
        // whatever a block captures has to outlive the delay and not just the manager.
        KivraMediaDetectionManager manager(true);
        manager.scheduleMediaDetectionWithDetectionBlock([&] { ++runs; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 10000);
}

TEST_F(KivraMediaDetectionManagerTest, PartsWithoutVideoRaiseTheAlarmAtTheThreshold)
{
    // A live-segment recording: the second segment without video posts, the third does not.
    KivraMediaDetectionManager live(true);
    // Failures in total after each segment. A live recording posts when its count reaches 2, and
    // not again at 3.
    const std::vector<int> expectedAfter = {0, 1, 1};
    for (size_t segment = 0; segment < expectedAfter.size(); ++segment) {
        SCOPED_TRACE(segment);
        std::atomic<bool> done{false};
        live.analyzeFileAt(files->audioSegment(), [&] {
            EXPECT_FALSE(Dispatch::isMainThread());
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
        ASSERT_TRUE(MainThreadMarks::waitForQueued()); // a post made before the completion
        // Segments are numbered from 0, so the counter reads 1, 2 and 3 in turn.
        EXPECT_EQ(live.emptyVideoParts(), qint64(segment + 1));
        EXPECT_EQ(failures, expectedAfter[segment]);
    }
    // A segment with video counts nothing.
    std::atomic<bool> done{false};
    live.analyzeFileAt(files->both(), [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    // A good segment does not set the counter back either.
    EXPECT_EQ(live.emptyVideoParts(), 3);

    // A file recording: the first part without video posts; setting the counter does too, at 1 only.
    failures = 0;
    KivraMediaDetectionManager file(false);
    // Without this reset the wait below would pass on the answer from the previous file.
    done = false;
    file.analyzeFileAt(files->audioOnly(), [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(failures, 1, 10000);
    // 2 is past the threshold of a file recording and posts nothing. Going back to 1 posts again,
    // which makes two failures with the one from the analysis.
    file.setEmptyVideoParts(2);
    file.setEmptyVideoParts(1);
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(failures, 2);
}

TEST_F(KivraMediaDetectionManagerTest, AMissingPartPostsAtOnceAndDisarmsTheWatchdog)
{
    KivraMediaDetectionManager::setDelayScale(0.05);
    KivraMediaDetectionManager live(true);
    int runs = 0;
    live.scheduleMediaDetectionWithDetectionBlock([&] { ++runs; });
    std::atomic<bool> done{false};
    live.analyzeFileAt(files->missing(), [&] { done = true; });
    // A single missing part is enough, although a live recording needs two parts without video to
    // post.
    QTRY_COMPARE_WITH_TIMEOUT(failures, 1, 10000);
    // Checked without a wait of its own: the completion must have run by the time the failure is
    // seen.
    EXPECT_TRUE(done.load());
    // A missing file is not counted as a part without video.
    EXPECT_EQ(live.emptyVideoParts(), 0);
    EXPECT_TRUE(log.anyContains(QStringLiteral("[md] no file at path: ") + files->missing()));
    // Past the watchdog's 400 ms, counted from when it was armed, before now.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(500));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(failures, 1);
}

} // namespace
