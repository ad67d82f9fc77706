/*
 * Converts linear PCM buffers to planar float at a fixed output rate and channel count, and holds
 * the result until the caller reads it. setInputFormat() builds a libswresample context through
 * setUp(); append() runs each buffer through that context into a sample FIFO, and read() takes
 * frames out in whatever block size the caller wants. A format has to be accepted before append()
 * takes anything. The FIFO is laid out for the output side only, so it stays in place when the
 * input format changes.
 */
#include "livesegments/AudioResampler.h"

#include "platform/Log.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <vector>

namespace {
// Linear PCM flags in the platform's numbering.
constexpr int FlagIsFloat = 1;
constexpr int FlagIsSignedInteger = 4;
constexpr int FlagIsPacked = 8;
constexpr int FlagIsNonInterleaved = 32;
constexpr int MaxChannels = 8;

AVSampleFormat sampleFormat(const AudioFormat& format)
{
    if (format.sample == AudioFormat::Sample::Float32)
        return format.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
    return format.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
}
} // namespace

QString audioFormatFieldsText(const AudioFormat& format)
{
    // Interleaved float gives 1 + 8 = 9; non-interleaved signed integers give 4 + 8 + 32 = 44.
    const int flags = (format.sample == AudioFormat::Sample::Float32 ? FlagIsFloat : FlagIsSignedInteger) |
                      FlagIsPacked | (format.interleaved ? 0 : FlagIsNonInterleaved);
    // Without interleaving, a frame's byte count covers one channel's plane, so it equals the size
    // of one sample.
    const int bytesPerFrame = format.interleaved ? format.bytesPerFrame() : format.bytesPerSample();
    return QStringLiteral(
               "mSampleRate: %1, mFormatID: lpcm, mFormatFlags: %2, mBytesPerPacket: %3, "
               "mFramesPerPacket: 1, mBytesPerFrame: %3, mChannelsPerFrame: %4, mBitsPerChannel: %5")
        .arg(format.sampleRate)
        .arg(flags)
        .arg(bytesPerFrame)
        .arg(format.channels)
        .arg(format.bytesPerSample() * 8);
}

AudioResampler::AudioResampler(int outputSampleRate, int outputChannels)
    : m_outRate(outputSampleRate), m_outChannels(outputChannels)
{
    // Room for one second of output to begin with; av_audio_fifo_write() enlarges the FIFO when
    // more is waiting.
    m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_outChannels, m_outRate);
}

AudioResampler::~AudioResampler()
{
    swr_free(&m_swr);
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
}

void AudioResampler::setInputFormat(const std::optional<AudioFormat>& format)
{
    // An unchanged format keeps its context, and with it the resampler's filter history, so
    // consecutive buffers join without a break.
    if (!format || (m_input && *m_input == *format))
        return;
    // Only linear PCM that the conversion can take: a format without rate or
    // channels, or with more channels than a layout has, is refused.
    if (format->sampleRate <= 0 || format->channels <= 0 || format->channels > MaxChannels) {
        m_input.reset();
        swr_free(&m_swr);
        Log::error(QStringLiteral("[hls] inSourceFormat error: ") + audioFormatFieldsText(*format));
        return;
    }
    QString error;
    if (!setUp(*format, &error)) {
        m_input.reset();
        swr_free(&m_swr);
        Log::error(QStringLiteral("[hls] inSourceFormat exception: ") + error);
        return;
    }
    // Stored only after setUp() succeeded, so a set m_input goes with an initialised context.
    m_input = format;
}

bool AudioResampler::setUp(const AudioFormat& format, QString* error)
{
    swr_free(&m_swr);
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av_channel_layout_default(&inLayout, format.channels);
    av_channel_layout_default(&outLayout, m_outChannels);
    int status = swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_FLTP, m_outRate, &inLayout,
                                     sampleFormat(format), format.sampleRate, 0, nullptr);
    if (status >= 0)
        status = swr_init(m_swr);
    // The context keeps its own copies of the layouts, so both are released here on success and
    // failure alike.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (status < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(status, text, sizeof text);
        *error = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(text), format.description());
        return false;
    }
    return true;
}

bool AudioResampler::append(const SampleBuffer& buffer)
{
    if (!m_input || !m_swr || !m_fifo || buffer.sampleCount <= 0)
        return false;
    const AudioFormat& format = *m_input;
    std::vector<const uint8_t*> in;
    const auto* data = reinterpret_cast<const uint8_t*>(buffer.audio.constData());
    if (format.interleaved) {
        in.push_back(data);
    } else {
        // Planes lie back to back: 1024 frames of 16-bit stereo make 2048 bytes per plane, so the
        // second channel starts at byte 2048 and the buffer must hold at least 4096.
        const qsizetype plane = qsizetype(buffer.sampleCount) * format.bytesPerSample();
        if (buffer.audio.size() < plane * format.channels)
            return false;
        for (int channel = 0; channel < format.channels; ++channel)
            in.push_back(data + plane * channel);
    }
    // An upper bound that includes samples still held inside the context; the real count comes
    // from swr_convert().
    const int capacity = swr_get_out_samples(m_swr, buffer.sampleCount);
    if (capacity <= 0)
        return true;
    std::vector<std::vector<float>> planes(m_outChannels, std::vector<float>(capacity));
    std::vector<uint8_t*> out;
    for (auto& plane : planes)
        out.push_back(reinterpret_cast<uint8_t*>(plane.data()));
    const int converted = swr_convert(m_swr, out.data(), capacity, in.data(), buffer.sampleCount);
    if (converted > 0)
        av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(out.data()), converted);
    // Zero converted frames still count as success, since the resampler may hold input back until
    // more arrives.
    return converted >= 0;
}

int AudioResampler::available() const
{
    return m_fifo ? av_audio_fifo_size(m_fifo) : 0;
}

int AudioResampler::read(float** planes, int frames)
{
    return m_fifo ? av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(planes), frames) : 0;
}

void AudioResampler::clear()
{
    if (m_fifo)
        av_audio_fifo_reset(m_fifo);
}
