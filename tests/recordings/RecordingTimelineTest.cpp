#include "recordings/SoundFixture.h"

#include "platform/NotificationCenter.h"
#include "recordings/RecordingNotifications.h"
#include "support/LogCapture.h"

#include <QVariant>

using RecordingTimelineTest = SoundRecordingFixture;

// A 3 s pause leaves no hole: the movie is as long as the time recorded, and
// the sound tracks as long as the picture.
TEST_F(RecordingTimelineTest, APauseLeavesNoHole)
{
    const QRect area(0, 0, 160, 120);
    showChangingWindow(area, {0xff0000, 0x00ff00, 0x0000ff});
    ASSERT_TRUE(m_pulse->playTone(PulseAudioServer::OutputSink, 440));
    ASSERT_TRUE(m_pulse->playTone(PulseAudioServer::MicSink, 880));
    ASSERT_TRUE(startAreaRecording(area).result());
    spin(1500);
    SCContext::pauseRecording();
    m_engine->stopGlobalMouseMonitor();
    spin(3000);
    SCContext::pauseRecording();
    m_engine->startGlobalMouseMonitor();
    spin(2000);
    const QString path = stopRecording();

    EXPECT_GE(SCContext::timeOffset().seconds(), 2.9);
    const ProbedMovie movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    EXPECT_NEAR(movie.duration, 3.5, 0.35);
    const std::vector<float> mic = audioTrack(path, 0);
    const std::vector<float> system = audioTrack(path, 1);
    EXPECT_NEAR(double(mic.size()) / 8000, 3.5, 0.4);
    EXPECT_NEAR(double(system.size()) / 8000, 3.5, 0.4);
    // The tone runs on across the resume (1.5 s): no stretch of silence there.
    EXPECT_GT(rms(system, 8000 * 1.2, 8000 * 1.9), 0.05);
    EXPECT_GT(rms(mic, 8000 * 1.2, 8000 * 1.9), 0.05);
}

// The microphone delivers silence, is switched to one with sound, then turned
// off: one track as long as the picture, sound only while it was on, zeros
// after, and the lines that tell what happened.
TEST_F(RecordingTimelineTest, MicrophoneSilentThenSwitchedThenOffStaysOneContinuousTrack)
{
    LogCapture log;
    const QRect area(0, 0, 160, 120);
    showChangingWindow(area, {0xff0000, 0x0000ff});
    ASSERT_TRUE(startAreaRecording(area).result());
    spin(1500);
    ASSERT_TRUE(m_pulse->playTone(PulseAudioServer::MicSink, 880));
    const CaptureDevice microphone{PulseAudioServer::Microphone, PulseAudioServer::MicrophoneDescription};
    NotificationCenter::defaultCenter().post(RecordingNotifications::audioDeviceChanged(),
                                             QVariant::fromValue(microphone));
    spin(2000);
    NotificationCenter::defaultCenter().post(RecordingNotifications::audioDeviceChanged());
    spin(1500);
    const QString path = stopRecording();

    const ProbedMovie movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    const std::vector<float> mic = audioTrack(path, 0);
    EXPECT_NEAR(double(mic.size()) / 8000, movie.duration, 0.4);
    EXPECT_LT(rms(mic, 0, 8000 * 1.3), 0.01);           // silent microphone
    EXPECT_GT(rms(mic, 8000 * 2.3, 8000 * 3.3), 0.05);  // switched: the tone
    EXPECT_LT(rms(mic, 8000 * 4.0, 8000 * 4.8), 0.001); // off: zeros, then silence
    EXPECT_TRUE(log.anyContains(QStringLiteral("[re] mic changed from recording controls: ") +
                                PulseAudioServer::MicrophoneDescription));
    EXPECT_TRUE(log.anyContains(QStringLiteral("[re] mic disabled from recording controls")));
    EXPECT_TRUE(log.anyContains(QStringLiteral("[re] first mic buffer")));
}

// A saved microphone that is gone: the recording takes the default one, says
// so, and keeps the default as the choice.
TEST_F(RecordingTimelineTest, AMissingMicrophoneFallsBackToTheDefault)
{
    LogCapture log;
    VeskPreferences::setLastAudioId(QStringLiteral("unplugged_mic"));
    const QRect area(0, 0, 160, 120);
    showChangingWindow(area, {0xff0000, 0x0000ff});
    ASSERT_TRUE(startAreaRecording(area).result());
    spin(1000);
    stopRecording();
    EXPECT_TRUE(log.has(QStringLiteral("[re] Device unplugged_mic not found."), spdlog::level::err));
    EXPECT_NE(VeskPreferences::lastAudioID(), QStringLiteral("unplugged_mic"));
    EXPECT_FALSE(VeskPreferences::lastAudioID().isEmpty());
}

// Without a sound server the recording goes on with its picture; when the
// server goes away mid-recording the movie still ends well, with at most one
// stop notification.
TEST_F(RecordingTimelineTest, TheSoundServerMissingOrVanishingLeavesThePicture)
{
    int stops = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        SCContext::didStopRecordingNotification, [&stops](const Notification&) { ++stops; });
    const QRect area(0, 0, 160, 120);
    showChangingWindow(area, {0xff0000, 0x0000ff});

    // Vanishing: the server stops 1.5 s in.
    ASSERT_TRUE(startAreaRecording(area).result());
    spin(1500);
    m_pulse->stop();
    spin(2000);
    QString path = stopRecording();
    ProbedMovie movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    EXPECT_NEAR(movie.duration, 3.5, 0.4);
    EXPECT_TRUE(moviePlays(path));

    // Missing from the start: no microphone, no system sound, the picture only.
    LogCapture log;
    SCContext::resetForTesting();
    const RecordResult result = startAreaRecording(area);
    ASSERT_TRUE(result.result()) << result.errorMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(m_engine->recordMic());
    spin(2000);
    path = stopRecording();
    movie = probeMovie(path);
    ASSERT_TRUE(movie.readable);
    EXPECT_EQ(movie.streamsOfType(QStringLiteral("video")).size(), 1);
    EXPECT_TRUE(log.anyContains(QStringLiteral("Kivra.AudioRecordingError.noSA")));
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_LE(stops, 1);
}
