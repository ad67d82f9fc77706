#pragma once

#include "livesegments/EncoderUnit.h"

#include <atomic>
#include <memory>
#include <optional>

class AudioResampler;

// A toolkit audio unit: one audio source (the microphone or system audio)
// resampled with libswresample and encoded as AAC-LC at 64 kbit/s, at the
// source's rate (at most 44.1 kHz) and channel count (at most two), framed
// with ADTS headers. Buffers are handed to the unit's encoder queue.
class AudioEncoderUnit : public EncoderUnit
{
public:
    static constexpr qint64 BitRate = 64000;
    static constexpr int MaxSampleRate = 44100;
    static constexpr int MaxChannels = 2;

    // track 0 is the microphone (stream number 192), track 1 system audio (193).
    AudioEncoderUnit(int track, EncoderOutput* output);
    ~AudioEncoderUnit() override;

    int track() const { return m_track; }
    int streamNumber() const { return 192 + m_track; }

    // The encoder's rate and channels for a source format.
    static int outputSampleRate(const AudioFormat& source);
    static int outputChannels(const AudioFormat& source);
    // The 7-byte ADTS header of an AAC-LC frame of the given payload size.
    static QByteArray adtsHeader(int sampleRate, int channels, int payloadSize);

private:
    void encode(const SampleBuffer& buffer) override;
    bool openEncoder(const AudioFormat& source);
    void encodeAvailable();
    void closeEncoder(bool drain) override;
    void takePacket(const AVPacket& packet) override;
    void reportError(const QString& description) override;

    const int m_track;

    // Queue only.
    std::optional<AudioFormat> m_encoderSource;
    std::unique_ptr<AudioResampler> m_resampler;
    std::optional<qint64> m_nextInputUs;
    qint64 m_outputBaseUs = 0;
    qint64 m_outputSamples = 0;
};
