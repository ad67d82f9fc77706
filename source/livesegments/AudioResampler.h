#pragma once

#include "recordings/SampleBuffer.h"

#include <QString>

#include <optional>

struct SwrContext;
struct AVAudioFifo;

// The text of an audio format's fields as the log shows them: sample rate,
// format ID, format flags, bytes per packet, frames per packet, bytes per
// frame, channels per frame, bits per channel.
QString audioFormatFieldsText(const AudioFormat& format);

// The audio unit's resampler: PCM of any layout into planar float at the
// encoder's rate and channel count, collected until the encoder takes it.
// Not thread-safe: it lives on its audio unit's queue.
class AudioResampler
{
public:
    AudioResampler(int outputSampleRate, int outputChannels);
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    // The format of the buffers taken. A format the conversion cannot take,
    // or whose set-up fails, leaves it without input format (and logs), so
    // the next buffer of that format is tried again.
    void setInputFormat(const std::optional<AudioFormat>& format);
    const std::optional<AudioFormat>& inputFormat() const { return m_input; }

    // Converts the buffer's samples (in the current input format); false when
    // there is no input format.
    bool append(const SampleBuffer& buffer);
    // Output frames waiting.
    int available() const;
    // Takes up to frames frames into planar float channel planes.
    int read(float** planes, int frames);
    void clear();

    int outputSampleRate() const { return m_outRate; }
    int outputChannels() const { return m_outChannels; }

private:
    bool setUp(const AudioFormat& format, QString* error);

    const int m_outRate;
    const int m_outChannels;
    std::optional<AudioFormat> m_input;
    SwrContext* m_swr = nullptr;
    AVAudioFifo* m_fifo = nullptr;
};
