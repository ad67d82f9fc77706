#pragma once

#include "recordings/MediaTime.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The kinds of buffers a capture stream delivers.
enum class SampleType
{
    Screen = 0,
    Audio = 1,
    Microphone = 2
};

// The status of a screen frame: complete frames differ from the one before,
// idle frames repeat it.
enum class FrameStatus
{
    Complete = 0,
    Idle = 1,
    Blank = 2,
    Suspended = 3,
    Started = 4,
    Stopped = 5
};

// Linear PCM layout of audio samples.
struct AudioFormat
{
    enum class Sample
    {
        Float32,
        Int16
    };
    int sampleRate = 0;
    int channels = 0;
    Sample sample = Sample::Float32;
    // Interleaved: one block of frames; otherwise one block per channel, one
    // after the other.
    bool interleaved = false;

    int bytesPerSample() const { return sample == Sample::Float32 ? 4 : 2; }
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    bool isValid() const { return sampleRate > 0 && channels > 0; }
    friend bool operator==(const AudioFormat& a, const AudioFormat& b)
    {
        return a.sampleRate == b.sampleRate && a.channels == b.channels && a.sample == b.sample &&
               a.interleaved == b.interleaved;
    }
    QString description() const
    {
        return QStringLiteral("%1 Hz, %2 ch, %3%4")
            .arg(sampleRate)
            .arg(channels)
            .arg(sample == Sample::Float32 ? QStringLiteral("float32") : QStringLiteral("int16"))
            .arg(interleaved ? QStringLiteral(", interleaved") : QStringLiteral(", planar"));
    }
};

// One buffer of a capture: a screen frame (BGR0 pixels) or audio samples, with
// its presentation time on the monotonic clock.
struct SampleBuffer
{
    SampleType type = SampleType::Screen;
    MediaTime presentationTime;
    MediaTime duration;

    // Screen frames.
    std::optional<FrameStatus> frameStatus;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::shared_ptr<const QByteArray> pixels;

    // Audio.
    std::optional<AudioFormat> format;
    int sampleCount = 0;
    QByteArray audio;

    bool isValid() const
    {
        if (type == SampleType::Screen)
            return presentationTime.timescale > 0;
        return presentationTime.timescale > 0 && format && format->isValid() &&
               audio.size() >= qsizetype(sampleCount) * format->bytesPerFrame();
    }
};
