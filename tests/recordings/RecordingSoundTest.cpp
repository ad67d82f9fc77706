/*
 * Records the screen with two different tones playing, one into the output sink and one into the
 * microphone sink, then reads the settings and the finished movie back. Because the tones differ
 * in pitch, swapped or mixed tracks are told apart from correct ones.
 */
#include "recordings/SoundFixture.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "recordings/MicLevelMeter.h"
#include "recordings/RecordingNotifications.h"
#include "support/LogCapture.h"

#include <QVariant>

using RecordingSoundTest = SoundRecordingFixture;

namespace {
const QList<quint32> kPalette = {0xff0000, 0x00ff00, 0x0000ff};
}

// System sound and microphone each get their own AAC track, and each tone
// dominates its own; the movie carries .mov three times and the settings keys
// are written.
TEST_F(RecordingSoundTest, RecordsSystemSoundAndMicrophoneIntoTheirOwnTracks)
{
    const QRect area(40, 40, 320, 240);
    showChangingWindow(area, kPalette);
    // Both tones start before the recording, so sound is already there when capture begins.
    ASSERT_TRUE(m_pulse->playTone(PulseAudioServer::OutputSink, 440));
    ASSERT_TRUE(m_pulse->playTone(PulseAudioServer::MicSink, 880));
    const RecordResult result = startAreaRecording(area);
    ASSERT_TRUE(result.result()) << result.errorMessage().value_or(QString()).toStdString();
    spin(5000);
    const QString path = stopRecording();

    EXPECT_TRUE(path.endsWith(QStringLiteral(".mov.mov.mov")));
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("saveDirectory")), m_folder);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("audioFormat")), QStringLiteral("mp3"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("videoFormat")), QStringLiteral("mp4"));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("recordMic")));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("recordSA")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("micDevice")), PulseAudioServer::MicrophoneDescription);
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("savedArea")).size() == 1);

    const ProbedMovie movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    EXPECT_NEAR(movie.duration, 5.0, 0.3);
    const QJsonArray audio = movie.streamsOfType(QStringLiteral("audio"));
    // The count is asserted, not just expected, because both tracks are read by index below.
    ASSERT_EQ(audio.size(), 2);
    for (const QJsonValue& stream : audio) {
        EXPECT_EQ(stream.toObject().value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        EXPECT_EQ(stream.toObject().value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
    }
    // Tracks: video, microphone, system sound.
    const std::vector<float> mic = audioTrack(path, 0);
    // The index counts audio tracks only, so the video track is skipped: 0 is the microphone, 1
    // the system sound.
    const std::vector<float> system = audioTrack(path, 1);
    // At 8000 samples per second this asks for more than 4 of the 5 recorded seconds.
    ASSERT_GT(mic.size(), 8000u * 4);
    ASSERT_GT(system.size(), 8000u * 4);
    EXPECT_GT(tonePower(mic, 880), 10 * tonePower(mic, 440));
    EXPECT_GT(tonePower(system, 440), 10 * tonePower(system, 880));
    // Microphone state and level are still readable after the stop; they last until TearDown
    // resets SCContext.
    EXPECT_TRUE(SCContext::hasMicAudio());
    EXPECT_GT(SCContext::micLevelMeter().reading().peak, 0.1);
}
