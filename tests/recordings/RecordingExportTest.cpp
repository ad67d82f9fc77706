/*
 * Follows a finished recording on its way to an MP4: exported with its tracks copied, with the
 * microphone mixed into the system sound, or picked up as a leftover of an earlier run. Different
 * tones go to the output and the microphone, so the power at each frequency tells which sound
 * ended up in which track. The volume adjustment is shared state of SCContext, read by the export,
 * so it has to be set before exportMovie() is called. Broken movies must report one error and
 * leave their source in place.
 */
#include "recordings/SoundFixture.h"

#include "dropsui/client/VeskDropsApiClientController.h"
#include "foundation/FailedUploadsFolder.h"
#include "foundation/MovieExport.h"
#include "foundation/VeskPath.h"
#include "recordings/MicrophoneMix.h"

#include <sys/stat.h>

using RecordingExportTest = SoundRecordingFixture;

namespace {
// What the export callback delivered; calls stays 0 if no answer came in time.
struct ExportOutcome
{
    int calls = 0;
    std::optional<QUrl> file;
    std::optional<PlatformError> error;
};

ExportOutcome exportMovie(const QString& path)
{
    // Shared with the callback, so an answer that comes after the 20 second wait still has
    // somewhere to go.
    auto outcome = std::make_shared<ExportOutcome>();
    SCContext::exportToMP4WithVideoPath(
        path, [outcome](std::optional<QUrl> file, std::optional<PlatformError> error) {
            ++outcome->calls;
            outcome->file = file;
            outcome->error = error;
        });
    waitUntil([outcome] { return outcome->calls > 0; }, 20000);
    // Leaves time for a wrongly repeated callback, which would show up as calls being 2.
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
    // The recording itself holds both tracks, even the silent one, so it is the export that has to
    // drop it.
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
    // 880 Hz was never played here and serves as the level to compare with.
    EXPECT_GT(tonePower(system, 440), 10 * tonePower(system, 880));
    EXPECT_TRUE(moviePlays(mp4));

    // Broken input: a truncated header, garbage, nothing at all.
    const QString truncated = m_folder + QStringLiteral("/truncated.mov");
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(source.read(300));
    // Writes out the buffered bytes, so that the export finds all 300 on disk.
    cut.close();
    const QString garbage = m_folder + QStringLiteral("/garbage.mov");
    QFile noise(garbage);
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    noise.write(QByteArray(4096, 'x'));
    noise.close();
    for (const QString& broken : {truncated, garbage, m_folder + QStringLiteral("/missing.mov")}) {
        const ExportOutcome failed = exportMovie(broken);
        EXPECT_EQ(failed.calls, 1) << broken.toStdString();
        EXPECT_FALSE(failed.file.has_value()) << broken.toStdString();
        EXPECT_TRUE(failed.error.has_value()) << broken.toStdString();
        // A failed export must not leave a partial MP4 beside its source.
        EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/") + QFileInfo(broken).completeBaseName() +
                                       QStringLiteral(".mp4")));
    }
    EXPECT_TRUE(QFileInfo::exists(truncated));
    EXPECT_TRUE(QFileInfo::exists(garbage));
}

// With both sounds recorded and shouldAdjustVolume set, a quiet microphone is
// raised and mixed into the system sound: one AAC track holding both tones, the
// video copied. Without it the tracks are copied as they are.
TEST_F(RecordingExportTest, AdjustedVolumeMixesTheRaisedMicrophoneIntoTheSystemSound)
{
    const QRect area(0, 0, 160, 120);
    showChangingWindow(area, {0xff0000, 0x0000ff});
    // The microphone gets a much weaker tone than the output, which is what gives the export
    // something to raise.
    ASSERT_TRUE(m_pulse->playTone(PulseAudioServer::OutputSink, 440, 0.3));
    ASSERT_TRUE(m_pulse->playTone(PulseAudioServer::MicSink, 880, 0.02));
    ASSERT_TRUE(startAreaRecording(area).result());
    spin(4000);
    const QString path = stopRecording();
    ASSERT_TRUE(SCContext::hasMicAudio());
    ASSERT_TRUE(SCContext::shouldAdjustVolume());
    // Worked out from the meter's reading of this recording, and used below to predict the mixed
    // level.
    const double gain = MicrophoneMix::gainFor(SCContext::micLevelMeter().reading());
    EXPECT_GT(gain, 3.0);

    // In the recorded movie the microphone is track 0 and the system sound track 1.
    const std::vector<float> mic = audioTrack(path, 0);
    const std::vector<float> system = audioTrack(path, 1);
    // Comparing ratios instead of powers cancels any level change that hits both sounds alike.
    const double recordedRatio = tonePower(mic, 880) / tonePower(system, 440);

    const ExportOutcome mixed = exportMovie(path);
    EXPECT_EQ(mixed.calls, 1);
    ASSERT_TRUE(mixed.file.has_value()) << mixed.error->description.toStdString();
    const QString mp4 = mixed.file->toLocalFile();
    const ProbedMovie movie = probeMovie(mp4);
    const QJsonArray videos = movie.streamsOfType(QStringLiteral("video"));
    ASSERT_EQ(videos.size(), 1);
    EXPECT_EQ(videos[0].toObject().value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    // The video is copied, so its width has to equal that of the source.
    EXPECT_EQ(videos[0].toObject().value(QStringLiteral("width")).toInt(),
              probeMovie(path)
                  .streamsOfType(QStringLiteral("video"))[0]
                  .toObject()
                  .value(QStringLiteral("width"))
                  .toInt());
    const QJsonArray audio = movie.streamsOfType(QStringLiteral("audio"));
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(audio[0].toObject().value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(audio[0].toObject().value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
    EXPECT_NEAR(movie.duration, probeMovie(path).duration, 0.3);

    const std::vector<float> track = audioTrack(mp4, 0);
    ASSERT_GT(track.size(), 8000u * 3);
    // 660 Hz was played by neither side, so its power is the floor both tones must clear.
    const double absent = tonePower(track, 660);
    EXPECT_GT(tonePower(track, 440), 100 * absent);
    EXPECT_GT(tonePower(track, 880), 100 * absent);
    // The microphone came in raised by its gain (power by its square) against
    // the system sound, which kept its level.
    const double mixedRatio = tonePower(track, 880) / tonePower(track, 440);
    // A gain of 4, for example, has to raise the power ratio 16 times, give or take 2.4.
    EXPECT_NEAR(mixedRatio / recordedRatio, gain * gain, 0.15 * gain * gain)
        << "recorded " << recordedRatio << " mixed " << mixedRatio << " gain " << gain;
    EXPECT_NEAR(rms(track), rms(system), 0.5 * rms(system));
    EXPECT_TRUE(moviePlays(mp4));
    EXPECT_TRUE(QFileInfo::exists(path));

    SCContext::setShouldAdjustVolume(false);
    const ExportOutcome copied = exportMovie(path);
    EXPECT_EQ(copied.calls, 1);
    ASSERT_TRUE(copied.file.has_value());
    const ProbedMovie plain = probeMovie(copied.file->toLocalFile());
    EXPECT_EQ(plain.streamsOfType(QStringLiteral("video")).size(), 1);
    ASSERT_EQ(plain.streamsOfType(QStringLiteral("audio")).size(), 2);
    const std::vector<float> plainMic = audioTrack(copied.file->toLocalFile(), 0);
    // Track 0 is still the microphone alone, with hardly any of the 440 Hz system tone in it.
    EXPECT_GT(tonePower(plainMic, 880), 10 * tonePower(plainMic, 440));

    // A movie that cannot be mixed fails once and stays where it is.
    SCContext::setShouldAdjustVolume(true);
    // The MP4 from the earlier export has to go first, or the last check could not tell whether
    // the failed one left a file.
    ASSERT_TRUE(QFile::remove(mp4));
    // Destroys the recording for good, so it comes after everything that still reads it.
    ASSERT_TRUE(QFile::resize(path, 300));
    const ExportOutcome failed = exportMovie(path);
    EXPECT_EQ(failed.calls, 1);
    EXPECT_FALSE(failed.file.has_value());
    EXPECT_TRUE(failed.error.has_value());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(mp4));
}

// The gain raises a quiet microphone's voiced level to the target, within its
// bounds, without pushing the loudest sample past the ceiling.
TEST(MicrophoneMixGain, FollowsTheMeasuredLevel)
{
    struct Case
    {
        const char* name;
        double peak;
        double voicedRms;
        double gain;
    };
    // The target is a voiced level of 0.1, so 0.025 gives 0.1 / 0.025 = 4. The peaky case would
    // get 5, but its peak of 0.45 allows only 2 before it passes 0.9. The very quiet one would get
    // 20 and stops at MaxGain. The loud one would get 0.2, yet the gain never goes below 1.
    const Case cases[] = {
        {"nothing voiced", 0.0, 0.0, 1.0},
        {"quiet", 0.04, 0.025, 4.0},
        {"very quiet", 0.01, 0.005, MicrophoneMix::MaxGain},
        {"peaky", 0.45, 0.02, 2.0},
        {"already at the target", 0.3, 0.1, 1.0},
        {"loud", 0.99, 0.5, 1.0},
    };
    for (const Case& c : cases) {
        MicLevelMeter::Reading reading;
        reading.peak = c.peak;
        reading.voicedSamples = c.voicedRms > 0 ? 1000 : 0;
        // Works back from the level to the sum the meter would hold: 0.025 squared times 1000
        // samples is 0.625. With nothing voiced both values are 0, and the gain has to stay 1.
        reading.sumOfSquares = c.voicedRms * c.voicedRms * double(reading.voicedSamples);
        EXPECT_NEAR(MicrophoneMix::gainFor(reading), c.gain, 1e-9) << c.name;
    }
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
    // The folder name is kept on the way: the same one is expected under the failed uploads.
    const QString leftover = VeskPath::tempRecordingDirectory() + QStringLiteral("/") + uuid;
    ASSERT_TRUE(QDir().mkpath(leftover));
    ASSERT_TRUE(QFile::rename(path, leftover + QStringLiteral("/Kivra Recording.mov")));
    // The keyword struct is needed because stat is also the name of the function called below.
    struct stat info
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(VeskPath::tempRecordingDirectory()).constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type; only the owner may enter the
    // folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Has to be in place before the fetch, which relies on it to turn the movie into an MP4.
    SCContext::installMovieExport();
    VeskDropsApiClientController controller{VeskDropsListTypeDrops};
    controller.fetchFailedRecordings();
    const QString moved =
        FailedUploadsFolder::path() + QStringLiteral("/") + uuid + QStringLiteral("/Kivra Recording.mp4");
    // The export goes on after fetchFailedRecordings() returns, so the file is waited for.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(moved); }, 15000));
    // The installed export is global and would otherwise stay on for later tests.
    MovieExport::install(nullptr);
    EXPECT_TRUE(FailedUploadsFolder::path().endsWith(QStringLiteral("Kivra Failed Uploads")));
    const ProbedMovie movie = probeMovie(moved);
    ASSERT_TRUE(movie.readable);
    EXPECT_EQ(movie.streamsOfType(QStringLiteral("video")).size(), 1);
    EXPECT_TRUE(moviePlays(moved));
    // Once the MP4 has arrived, the whole leftover folder is gone, so the next run does not find
    // it again.
    EXPECT_FALSE(QFileInfo::exists(leftover));
}
