/*
 * Decodes a movie's sound into samples, measures them, and gives recordings a sound server to
 * hear. The measuring functions take a half-open range of samples, clip its end to the data and
 * return 0 for an empty range. tonePower counts on the 8000 Hz rate that audioTrack asks ffmpeg
 * for.
 */
#pragma once

#include "recordings/RecordingFixture.h"
#include "support/PulseAudioServer.h"

#include <QtEndian>

#include <cmath>
#include <vector>

// One audio track of a movie as mono float samples at 8 kHz.
inline std::vector<float> audioTrack(const QString& path, int index)
{
    const QByteArray raw =
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                 QStringLiteral("-map"), QStringLiteral("0:a:%1").arg(index), QStringLiteral("-ac"),
                 QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-f"),
                 QStringLiteral("f32le"), QStringLiteral("-")});
    // The division drops a trailing partial sample; no output at all gives an empty vector.
    std::vector<float> samples(size_t(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

// The power of one frequency in the samples (Goertzel), per sample.
inline double tonePower(const std::vector<float>& samples, double frequency, size_t from = 0,
                        size_t to = SIZE_MAX)
{
    to = std::min(to, samples.size());
    if (from >= to)
        return 0;
    // For 1000 Hz this is 2 * cos(pi / 4), about 1.414.
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / 8000.0);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = from; i < to; ++i) {
        const double s = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // A steady tone of amplitude A over N samples gives about A * A * N / 4, so 0.5 over 8000
    // samples gives 500. The value grows with the range: compare ranges of equal length.
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / double(to - from);
}

// A full sine of amplitude 0.5 gives about 0.354.
inline double rms(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, samples.size());
    if (from >= to)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

// A recording with the test's own sound server: a tone can play into the
// computer's output ("out") and into the microphone ("mic").
class SoundRecordingFixture : public RecordingFixture
{
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        m_pulse = std::make_unique<PulseAudioServer>();
        ASSERT_TRUE(m_pulse->start()) << m_pulse->errorString().toStdString();
        VeskPreferences::setRecordWithSound(true);
        VeskPreferences::setSystemAudioEnabled(true);
        VeskPreferences::setLastAudioId(PulseAudioServer::Microphone);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the server outlives the base's teardown.
        RecordingFixture::TearDown();
        m_pulse.reset();
    }

    std::unique_ptr<PulseAudioServer> m_pulse;
};
