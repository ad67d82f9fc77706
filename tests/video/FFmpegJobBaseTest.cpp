// The ffmpeg job base: the argument list, the executable setting, the error
// cases reported once per job, the job queues of the managers, media facts
// and the recovery copy's name.

#include "drops/VSKDrop.h"
#include "foundation/VeskPath.h"
#include "platform/ChildProcessRegistry.h"
#include "platform/JobError.h"
#include "platform/JobManager.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"
#include "video/FFmpegProcess.h"
#include "video/VeskFFmpegArgs.h"
#include "video/VeskMediaInfo.h"
#include "video/VeskRecoveryCopy.h"
#include "video/VeskTrimVideoJobManager.h"
#include "video/VeskVideoConversionJob.h"
#include "video/VideoJobFixture.h"
#include "video/VideoTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

using namespace VideoTest;

namespace {
// The smallest job that can be run: onRun succeeds without starting a process, so the tests below
// see only what the base class supplies, such as the path, the retry answer and the error
// reporting.
class PlainFFmpegJob final : public VeskVideoConversionJob
{
public:
    void onRun(JobCallback callback) override { callback.succeed(); }
};

// What the block writes to the standard output.
QString standardOutputOf(const std::function<void()>& block)
{
    // Text still waiting in stdio's buffer must go out before the redirect, or it would be counted
    // as the block's own output. googletest allows one capture of stdout at a time, so a block
    // must not call this function itself.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    block();
    std::fflush(stdout);
    return QString::fromStdString(testing::internal::GetCapturedStdout());
}
} // namespace

TEST(VeskFFmpegArgsTest, TheLogLevelIsSetOnceAndAnyElementCountsAsSet)
{
    // A fresh list is not empty: the two general flags are there from the start, and later
    // elements go behind them.
    VeskFFmpegArgs args;
    EXPECT_EQ(args.arr(), (QStringList{"-hide_banner", "-y"}));
    EXPECT_EQ(args.description(), "-hide_banner -y");

    // A list that holds "panic" as a value but no "-loglevel" takes both.
    args.append("panic");
    EXPECT_EQ(standardOutputOf([&] { args.setLogLevel("panic"); }), "");
    EXPECT_EQ(args.arr(), (QStringList{"-hide_banner", "-y", "panic", "-loglevel", "panic"}));
    // A second level is refused with a note; the first stays.
    EXPECT_EQ(standardOutputOf([&] { args.setLogLevel("error"); }), "-loglevel already set.\n");
    EXPECT_EQ(args.arr().count("-loglevel"), 1);

    // Here "-loglevel" stands where the value of "-i" belongs and still counts, because the
    // position of an element plays no part. Asking also prints the note, so the question has to be
    // put inside the captured block.
    args.setArr({"-i", "-loglevel"});
    EXPECT_EQ(standardOutputOf([&] { EXPECT_TRUE(args.isAlreadySet("-loglevel")); }),
              "-loglevel already set.\n");
    // setArr replaces the whole list, the two starting flags included, which is why the
    // description ends up empty.
    args.setArr({});
    EXPECT_FALSE(args.isAlreadySet("-i"));
    EXPECT_EQ(args.description(), "");
}

class VeskVideoConversionJobTest : public VideoJobTest
{
};

TEST_F(VeskVideoConversionJobTest, TheExecutableComesFromTheSettingAndRetriesRunAtOnce)
{
    EXPECT_EQ(PlainFFmpegJob().ffmpegPath(), "/usr/bin/ffmpeg");
    // The space in the path is deliberate: the setting is one path and must come back whole, not
    // split or quoted like a shell command.
    UserDefaults::standard().setString("ffmpegPath", "/opt/my ffmpeg/bin/ffmpeg");
    const PlainFFmpegJob job;
    EXPECT_EQ(job.ffmpegPath(), "/opt/my ffmpeg/bin/ffmpeg");
    EXPECT_FALSE(job.errorTracked());
    const RetryAnswer answer = PlainFFmpegJob().onRetry(JobError("x", 1));
    EXPECT_FALSE(answer.isCancel());
    EXPECT_EQ(answer.delayBeforeRetry(3).count(), 0);
}

TEST_F(VeskVideoConversionJobTest, EachCaseHasItsDomainAndCodeAndAJobReportsOnlyItsFirst)
{
    // Domain and code are joined by a space, the same form that errorDomains() gives further down.
    // The numbers are written out so that a new or moved case that shifts the codes fails here.
    const QList<std::pair<VideoConversionError::Case, QString>> cases = {
        {VideoConversionError::m3u8toMP4, "Kivra.VideoConversionError.m3u8toMP4 1001"},
        {VideoConversionError::trim, "Kivra.VideoConversionError.trim 1002"},
        {VideoConversionError::MP4toGif, "Kivra.VideoConversionError.MP4toGif 1003"},
        {VideoConversionError::trimNoInput, "Kivra.VideoConversionError.trimNoInput 1004"},
        {VideoConversionError::ffmpeg, "Kivra.VideoConversionError.ffmpeg 1005"},
    };
    for (const auto& [errorCase, expected] : cases) {
        const JobError error = VideoConversionError::jobError(errorCase);
        EXPECT_EQ(QStringLiteral("%1 %2").arg(error.domain()).arg(error.code()), expected);
        EXPECT_TRUE(error.userInfo().isEmpty());
    }

    // Both callbacks add to one list, so results counts the ended runs while errorDomains() shows
    // what was reported. After trim and then trimNoInput the report holds 1002 alone, but the list
    // holds two results and the second carries 1004.
    PlainFFmpegJob job;
    QList<JobResult> results;
    const JobCallback first([&](const JobResult& result) { results << result; });
    const JobCallback second([&](const JobResult& result) { results << result; });
    job.reportError(VideoConversionError::trim, first);
    job.reportError(VideoConversionError::trimNoInput, second);
    EXPECT_TRUE(job.errorTracked());
    EXPECT_EQ(errorDomains(), QStringList{"Kivra.VideoConversionError.trim 1002"});
    ASSERT_EQ(results.size(), 2); // each failure still ends its run
    EXPECT_EQ(results.at(1).error().code(), 1004);
}

TEST_F(VeskVideoConversionJobTest, JobsOfOneManagerTakeTurnsAndOutliveTheManager)
{
    // A fake ffmpeg that takes a while and notes when it starts and ends.
    const QString script = folder() + "/slow ffmpeg";
    // Each run adds "start", sleeps 0.3 seconds and adds "end". Two runs that overlapped would
    // leave two "start" lines in a row; without the sleep an overlap could pass unnoticed.
    TestFiles::write(script, ("#!/bin/sh\necho start >> '" + folder() +
                              "/order.txt'\nsleep 0.3\necho end >> '" + folder() + "/order.txt'\nexit 0\n")
                                 .toUtf8());
    // The script is started as a program, so its owner needs the execute permission that a newly
    // written file lacks.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    useFFmpeg(script);
    // The script ignores its arguments, so these inputs need not be real movies.
    TestFiles::write(folder() + "/a.mp4");
    TestFiles::write(folder() + "/b.mp4");

    // This has to live outside the inner block: the receivers are still called after the manager
    // there is gone.
    Completions completions;
    {
        VeskTrimVideoJobManager manager;
        for (const QString name : {"a.mp4", "b.mp4"})
            manager.processVideo(QUrl::fromLocalFile(folder() + "/" + name), {0, 100}, {200, 100}, false,
                                 completions.receiver<QUrl>());
    } // the edit window lets go of its manager at once
    const QDeadlineTimer deadline(20000);
    // No event loop runs inside a test, and Qt delivers calls queued for this thread only while it
    // processes events, so the wait has to pump them. The deadline turns a lost completion into a
    // failed count instead of a hang.
    while (completions.values().size() < 2 && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_EQ(completions.values().size(), 2);
    EXPECT_EQ(TestFiles::read(folder() + "/order.txt"), "start\nend\nstart\nend\n");
    for (const QVariant& result : completions.values())
        EXPECT_FALSE(result.toUrl().isEmpty());
}

TEST_F(VeskVideoConversionJobTest, MediaFactsComeFromTheContainer)
{
    // The clip with sound may miss its length by 40 ms either way, so 1160 to 1240 passes, while
    // the silent clip must give exactly 2000.
    ASSERT_TRUE(makeClip(folder() + "/sound.mp4", 1.2, true));
    ASSERT_TRUE(makeClip(folder() + "/silent.mp4", 2, false));
    TestFiles::write(folder() + "/empty.mp4", "");
    TestFiles::write(folder() + "/corrupt.mp4", QByteArray(4096, 'x'));

    const auto sound = VeskMediaInfo::read(folder() + "/sound.mp4");
    ASSERT_TRUE(sound);
    EXPECT_NEAR(sound->durationMs, 1200, 40);
    EXPECT_EQ(sound->audioTrackCount, 1);
    EXPECT_EQ(sound->videoTrackCount, 1);
    const auto silent = VeskMediaInfo::read(folder() + "/silent.mp4");
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->durationMs, 2000);
    EXPECT_EQ(silent->audioTrackCount, 0);
    // Three ways to have no media: a file of zero bytes, 4096 bytes of junk and no file at all.
    // Both readers must answer with no value rather than with facts full of zeros.
    for (const QString name : {"empty.mp4", "corrupt.mp4", "missing.mp4"}) {
        EXPECT_FALSE(VeskMediaInfo::read(folder() + "/" + name)) << name.toStdString();
        EXPECT_FALSE(VeskMediaInfo::readTracks(folder() + "/" + name)) << name.toStdString();
    }
}

TEST_F(VeskVideoConversionJobTest, TheHeaderGivesTheTracksThatDecodingFinds)
{
    // An FLV file has no header listing its streams: they appear with their
    // first packets, so its tracks are found by reading those.
    const struct
    {
        const char* name;
        bool audio;
    } cases[] = {{"sound.mp4", true},
                 {"silent.mp4", false},
                 {"sound.mkv", true},
                 {"sound.flv", true},
                 {"silent.flv", false}};
    for (const auto& c : cases) {
        const QString path = folder() + "/" + c.name;
        ASSERT_TRUE(makeClip(path, 1, c.audio)) << c.name;
        const auto decoded = VeskMediaInfo::read(path);
        const auto header = VeskMediaInfo::readTracks(path);
        ASSERT_TRUE(decoded && header) << c.name;
        // This ties the count to what the clip was made with. Comparing only the two readers with
        // each other would let them be wrong in the same way.
        EXPECT_EQ(header->audioTrackCount, c.audio ? 1 : 0) << c.name;
        EXPECT_EQ(header->audioTrackCount, decoded->audioTrackCount) << c.name;
        EXPECT_EQ(header->videoTrackCount, decoded->videoTrackCount) << c.name;
    }
}

TEST_F(VeskVideoConversionJobTest, TheRecoveryCopyIsNamedByOnePathComponentOfTheDropName)
{
    // Only the part after the last slash counts, so "../../.bashrc" becomes ".bashrc" and "dir/"
    // leaves nothing. An empty answer means there is no usable name; "." and ".." give it because
    // they name folders, and a name with a zero character because a file path would end there.
    const QList<std::pair<QString, QString>> names = {
        {"Clip 1.mov", "Clip 1.mov"},
        {"Clip", "Clip"},
        {"../../.bashrc", ".bashrc"},
        {"a/b/c.mp4", "c.mp4"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"dir/", ""},
        {QString("x") + QChar(0) + "y", ""},
    };
    for (const auto& [name, file] : names)
        EXPECT_EQ(VeskRecoveryCopy::fileNameForDropName(name), file) << name.toStdString();

    const QString recovery = VeskPath::recoveryOVDirectory();
    QDir().mkpath(recovery);
    const QString movie = recovery + "/edited.mov";
    TestFiles::write(movie, "new movie");
    // An older file under the target name makes the first copy below prove that it replaces what
    // is there.
    TestFiles::write(recovery + "/Clip 1.mov", "older copy");
    EXPECT_TRUE(VeskRecoveryCopy::isInRecoveryFolder(movie));
    // The file name is the same as that of the movie above, so the answer has to come from the
    // folder.
    EXPECT_FALSE(VeskRecoveryCopy::isInRecoveryFolder(folder() + "/edited.mov"));

    QString destination, error;
    // The name is cut down to "Clip 1.mov" first, so the copy lands inside the folder although the
    // drop name points one level up.
    EXPECT_EQ(VeskRecoveryCopy::copyIntoRecoveryFolder(movie, "../Clip 1.mov", &destination, &error),
              VeskRecoveryCopy::Result::Copied);
    EXPECT_EQ(destination, recovery + "/Clip 1.mov");
    EXPECT_EQ(TestFiles::read(destination), "new movie");
    // A name that leaves nothing usable has its own result, so a caller can tell it from a copy
    // that failed.
    EXPECT_EQ(VeskRecoveryCopy::copyIntoRecoveryFolder(movie, "..", &destination, &error),
              VeskRecoveryCopy::Result::NoName);
    // The movie that is that copy already stays as it is.
    EXPECT_EQ(VeskRecoveryCopy::copyIntoRecoveryFolder(destination, "Clip 1.mov", &destination, &error),
              VeskRecoveryCopy::Result::Copied);
    // Source and target were one file in that call. Removing the target before copying would have
    // lost the only copy of the movie.
    EXPECT_EQ(TestFiles::read(destination), "new movie");
    // The source does not exist here, so the copy fails and the reason comes back in the error
    // text.
    EXPECT_EQ(
        VeskRecoveryCopy::copyIntoRecoveryFolder(folder() + "/gone.mov", "Clip 2.mov", &destination, &error),
        VeskRecoveryCopy::Result::Failed);
    EXPECT_FALSE(error.isEmpty());
    // The parent folder may list the recovery folder and nothing else. Had "../Clip 1.mov" been
    // used as it stands, the file would show up in this list.
    EXPECT_EQ(QDir(QFileInfo(recovery).dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(recovery).fileName()}); // nothing landed beside the folder
}

TEST_F(VeskVideoConversionJobTest, ARunningFFmpegIsInTheChildProcessRegistryUntilItEnds)
{
    const QString script = folder() + "/waiting ffmpeg";
    // The script loops until a file named "go" appears, so the test decides when the child ends
    // and can look at the registry while it runs. Exit status 3 and the line on standard error are
    // there to be recognised in the outcome.
    TestFiles::write(script, ("#!/bin/sh\nwhile [ ! -e '" + folder() +
                              "/go' ]; do sleep 0.05; done\n"
                              "echo 'done waiting' >&2\nexit 3\n")
                                 .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The worker thread fills this in, so it may be read only after the wait for that thread has
    // returned.
    FFmpegProcess::Outcome outcome;
    // run() returns its outcome only when the child has ended, and the child waits for this test,
    // so calling it on the test's own thread would block for good.
    std::unique_ptr<QThread> worker(
        QThread::create([&] { outcome = FFmpegProcess::run(script, {"-y"}, {}); }));
    worker->start();
    // Checks every 10 ms for at most ten seconds. The condition is asked once more at the end, so
    // one that comes true just at the deadline still counts.
    auto waitUntil = [](const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(10000);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return condition();
    };
    // Each check builds a new ChildProcessRegistry, so the entries have to be kept outside the
    // object for a run started elsewhere to show up.
    ASSERT_TRUE(waitUntil([] { return ChildProcessRegistry().entries().size() == 1; }));
    EXPECT_TRUE(ChildProcessRegistry().entries().first().commandLine.contains(script.toUtf8()));
    TestFiles::write(folder() + "/go");
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_TRUE(waitUntil([] { return ChildProcessRegistry().entries().isEmpty(); }));
    EXPECT_TRUE(outcome.started);
    // A status other than zero is passed on as it is and is not mixed up with a failed start,
    // which is what the started flag tells.
    EXPECT_EQ(outcome.exitStatus, 3);
    EXPECT_EQ(outcome.standardError, "done waiting\n");
}
