/*
 * Records short clips of a changing window and follows them into MP4. The first test exports a
 * recording directly, through a helper that turns the callback into a returned value, and then
 * feeds the same helper broken files. The second plants a recording where an earlier run would
 * have left it and lets the drops controller find, convert and move it. Both judge the result by
 * probing and playing the file.
 */
#include "SoundFixture.h"

#include "FailedUploadsFolder.h"
#include "MovieExport.h"
#include "VeskDropsApiClientController.h"
#include "VeskPath.h"

#include <sys/stat.h>

using RecordingExportTest = SoundRecordingFixture;

namespace {
struct ExportOutcome
{
    // Counted rather than flagged, so that a completion that runs twice is noticed.
    int calls = 0;
    std::optional<QUrl> file;
    std::optional<PlatformError> error;
};

ExportOutcome exportMovie(const QString& path)
{
    // Shared with the callback, which may still run after the wait has given up and this function
    // has returned.
    auto outcome = std::make_shared<ExportOutcome>();
    SCContext::exportToMP4WithVideoPath(
        path, [outcome](std::optional<QUrl> file, std::optional<PlatformError> error) {
            ++outcome->calls;
            outcome->file = file;
            outcome->error = error;
        });
    waitUntil([outcome] { return outcome->calls > 0; }, 20000);
    // Keeps running after the first answer, so that a second one would still be counted.
    spin(200);
    return *outcome;
}
} // namespace

// A microphone track that only ever got silence is left out of the MP4; the
// system sound stays. Damaged or missing movies fail once and stay in place.
TEST_F(RecordingExportTest, ExportDropsASilentOnlyMicrophoneAndRefusesBrokenMovies)
{
    VeskPreferences::setRecordWithSound(false); // a microphone track exists, no microphone
    const QRect area(0, 0, 160, 120);
    showChangingWindow(area, {0xff0000, 0x0000ff});
    ASSERT_TRUE(m_pulse->playTone(PulseAudioServer::OutputSink, 440));
    ASSERT_TRUE(startAreaRecording(area).result());
    spin(5000);
    const QString path = stopRecording();
    // Two sound tracks before the export; without this check, finding one afterwards would not
    // prove that a track was dropped.
    ASSERT_EQ(probeMovie(path).streamsOfType(QStringLiteral("audio")).size(), 2);
    EXPECT_FALSE(SCContext::hasMicAudio());

    const ExportOutcome exported = exportMovie(path);
    EXPECT_EQ(exported.calls, 1);
    ASSERT_TRUE(exported.file.has_value()) << exported.error->description.toStdString();
    const QString mp4 = exported.file->toLocalFile();
    EXPECT_EQ(QFileInfo(mp4).dir(), QFileInfo(path).dir());
    EXPECT_TRUE(mp4.endsWith(QStringLiteral(".mp4")));
    const ProbedMovie movie = probeMovie(mp4);
    EXPECT_EQ(movie.streamsOfType(QStringLiteral("video")).size(), 1);
    ASSERT_EQ(movie.streamsOfType(QStringLiteral("audio")).size(), 1);
    const std::vector<float> system = audioTrack(mp4, 0);
    // Shows that the track kept is the system sound: the 440 tone must have over ten times the
    // power found at 880. A silent track would fail, as zero is not greater than zero.
    EXPECT_GT(tonePower(system, 440), 10 * tonePower(system, 880));
    EXPECT_TRUE(moviePlays(mp4));

    // Broken input: a truncated header, garbage, nothing at all.
    const QString truncated = m_folder + QStringLiteral("/truncated.mov");
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(source.read(300));
    cut.close();
    const QString garbage = m_folder + QStringLiteral("/garbage.mov");
    QFile noise(garbage);
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    noise.write(QByteArray(4096, 'x'));
    noise.close();
    // Each input must give exactly one call, with an error and no file. The last check looks for
    // leftovers beside the input: for truncated.mov there must be no truncated.mp4.
    for (const QString& broken : {truncated, garbage, m_folder + QStringLiteral("/missing.mov")}) {
        const ExportOutcome failed = exportMovie(broken);
        EXPECT_EQ(failed.calls, 1) << broken.toStdString();
        EXPECT_FALSE(failed.file.has_value()) << broken.toStdString();
        EXPECT_TRUE(failed.error.has_value()) << broken.toStdString();
        EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/") + QFileInfo(broken).completeBaseName() +
                                       QStringLiteral(".mp4")));
    }
    // Only these two are checked, since missing.mov never existed.
    EXPECT_TRUE(QFileInfo::exists(truncated));
    EXPECT_TRUE(QFileInfo::exists(garbage));
}

// A movie left over from an earlier run reaches the failed uploads as MP4.
TEST_F(RecordingExportTest, AnEarlierRunsMovieReachesTheFailedUploadsAsMP4)
{
    const QRect area(0, 0, 160, 120);
    showChangingWindow(area, {0x00ff00, 0xff00ff});
    ASSERT_TRUE(startAreaRecording(area).result());
    spin(2500);
    const QString path = stopRecording();
    SCContext::resetForTesting(); // the next run knows nothing of it

    const QString uuid = QStringLiteral("0190cccc-0000-7000-8000-00000000000c");
    // Rebuilds what an earlier run leaves behind: a folder named by an id, with the movie inside.
    // The id returns below as the folder name under the failed uploads.
    const QString leftover = VeskPath::tempRecordingDirectory() + QStringLiteral("/") + uuid;
    ASSERT_TRUE(QDir().mkpath(leftover));
    ASSERT_TRUE(QFile::rename(path, leftover + QStringLiteral("/Kivra Recording.mov")));
    // The struct keyword is needed because stat also names the function called below.
    struct stat info
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(VeskPath::tempRecordingDirectory()).constData(), &info), 0);
    // The mask strips the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Installed before the fetch, so that the exporter is in place when the leftover is found.
    SCContext::installMovieExport();
    VeskDropsApiClientController controller{VeskDropsListTypeDrops};
    controller.fetchFailedRecordings();
    const QString moved =
        FailedUploadsFolder::path() + QStringLiteral("/") + uuid + QStringLiteral("/Kivra Recording.mp4");
    // An expectation, not an assertion: after a timeout the test goes on, so the exporter is still
    // uninstalled on the next line and does not carry over into other tests.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(moved); }, 15000));
    MovieExport::install(nullptr);
    EXPECT_TRUE(FailedUploadsFolder::path().endsWith(QStringLiteral("Kivra Failed Uploads")));
    const ProbedMovie movie = probeMovie(moved);
    ASSERT_TRUE(movie.readable);
    EXPECT_EQ(movie.streamsOfType(QStringLiteral("video")).size(), 1);
    EXPECT_TRUE(moviePlays(moved));
    // The whole leftover folder must be gone, not just the movie in it.
    EXPECT_FALSE(QFileInfo::exists(leftover));
}
