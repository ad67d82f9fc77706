/*
 * Turns PCM buffers into AAC packets with ADTS headers and hands them to the output. encode()
 * opens the codec on first use and fills the resampler, encodeAvailable() cuts the result into
 * codec-sized frames, and takePacket() wraps what the codec returns. Output times are a base time
 * plus the samples counted since, so small jitter in the source times does not reach the stream.
 * The first source format fixes the output format; later ones change only the resampler's input.
 */
#include "livesegments/AudioEncoderUnit.h"

#include "foundation/Logger.h"
#include "livesegments/AudioResampler.h"
#include "platform/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <array>
#include <cmath>

namespace {
const QString TakeFailure = QStringLiteral("cannot take encoded audio");

// A jump of the source's times beyond this starts the output times afresh.
constexpr qint64 DiscontinuityUs = 100000;

int adtsFrequencyIndex(int sampleRate)
{
    // The order matters, since the position is the index written into the ADTS header: 48000 gives
    // 3.
    static constexpr std::array<int, 13> rates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                               22050, 16000, 12000, 11025, 8000,  7350};
    for (size_t i = 0; i < rates.size(); ++i)
        if (rates[i] == sampleRate)
            return int(i);
    return 4;
}
} // namespace

AudioEncoderUnit::AudioEncoderUnit(int track, EncoderOutput* output)
    : EncoderUnit(output, QStringLiteral("com.kivra.livesegments.audio%1").arg(track),
                  QStringLiteral("audio encoder %1").arg(192 + track)),
      m_track(track)
{
}

AudioEncoderUnit::~AudioEncoderUnit()
{
    // While this destructor runs, virtual calls made by finish() still reach this class; from the
    // base destructor they would not.
    finish();
}

int AudioEncoderUnit::outputSampleRate(const AudioFormat& source)
{
    // Rates are only ever lowered to the cap; a source below it keeps its own.
    return std::min(source.sampleRate, MaxSampleRate);
}

int AudioEncoderUnit::outputChannels(const AudioFormat& source)
{
    return std::clamp(source.channels, 1, MaxChannels);
}

QByteArray AudioEncoderUnit::adtsHeader(int sampleRate, int channels, int payloadSize)
{
    // The length counts the 7 header bytes and is split over h[3] to h[5] as 2, 8 and 3 bits. A
    // payload of 200 gives 207: 0 in h[3], 25 in h[4], and 7 in the top bits of h[5].
    const int length = payloadSize + 7;
    const int profile = 1; // AAC-LC, object type 2, minus one
    const int frequency = adtsFrequencyIndex(sampleRate);
    QByteArray header(7, '\0');
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    h[0] = 0xFF;
    h[1] = 0xF1; // MPEG-4, layer 0, no CRC
    h[2] = static_cast<unsigned char>((profile << 6) | (frequency << 2) | ((channels >> 2) & 0x1));
    h[3] = static_cast<unsigned char>(((channels & 0x3) << 6) | ((length >> 11) & 0x3));
    h[4] = static_cast<unsigned char>((length >> 3) & 0xFF);
    h[5] = static_cast<unsigned char>(((length & 0x7) << 5) | 0x1F);
    h[6] = 0xFC;
    return header;
}

void AudioEncoderUnit::reportError(const QString& description)
{
    if (m_output)
        m_output->encoderDidFail(EncodedSample::Media::Audio, m_track, description);
}

bool AudioEncoderUnit::openEncoder(const AudioFormat& source)
{
    if (m_codec)
        return true;
    // A failed open is remembered, so the following buffers do not repeat the attempt and its
    // error report.
    if (m_openFailed)
        return false;
    // The stream keeps the format of its first source across restarts.
    const AudioFormat format = m_encoderSource.value_or(source);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        m_openFailed = true;
        reportError(QStringLiteral("no AAC encoder"));
        return false;
    }
    m_codec = avcodec_alloc_context3(codec);
    m_codec->sample_rate = outputSampleRate(format);
    av_channel_layout_default(&m_codec->ch_layout, outputChannels(format));
    m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_codec->bit_rate = BitRate;
    m_codec->profile = FF_PROFILE_AAC_LOW;
    // One tick is one output sample.
    m_codec->time_base = AVRational{1, m_codec->sample_rate};
    const int status = avcodec_open2(m_codec, codec, nullptr);
    if (status < 0) {
        // This also nulls m_codec, which the check at the top relies on.
        avcodec_free_context(&m_codec);
        m_openFailed = true;
        reportError(QStringLiteral("cannot open the AAC encoder: %1").arg(avErrorText(status)));
        return false;
    }
    m_encoderSource = format;
    m_frame = av_frame_alloc();
    m_frame->format = AV_SAMPLE_FMT_FLTP;
    // The codec knows its frame size only once opened, so the frame is set up after
    // avcodec_open2().
    m_frame->nb_samples = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
    m_frame->sample_rate = m_codec->sample_rate;
    av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout);
    // Allocates from the format, sample count and layout, which must therefore be set first.
    av_frame_get_buffer(m_frame, 0);
    m_packet = av_packet_alloc();
    if (!m_resampler || m_resampler->outputSampleRate() != m_codec->sample_rate ||
        m_resampler->outputChannels() != m_codec->ch_layout.nb_channels)
        m_resampler = std::make_unique<AudioResampler>(m_codec->sample_rate, m_codec->ch_layout.nb_channels);
    m_resampler->clear();
    // Makes the next buffer set a new base time.
    m_nextInputUs.reset();
    return true;
}

void AudioEncoderUnit::closeEncoder(bool drain)
{
    closeCodec(drain, TakeFailure);
    // encodeAvailable() takes whole frames only, so a shorter remainder is discarded here.
    if (m_resampler)
        m_resampler->clear();
}

void AudioEncoderUnit::encode(const SampleBuffer& buffer)
{
    if (!buffer.format || !buffer.isValid())
        return;
    if (!openEncoder(*buffer.format))
        return;
    // A buffer in a format other than the resampler's takes the resampler
    // to that format.
    const std::optional<AudioFormat>& current = m_resampler->inputFormat();
    // The comparison must precede setInputFormat(), because current refers to the resampler's own
    // format.
    if (!current || !(*current == *buffer.format))
        Logger::common(QStringLiteral("[hls] audio [%1] format: lpcm").arg(streamNumber()));
    m_resampler->setInputFormat(buffer.format);
    if (!m_resampler->inputFormat())
        return;

    const qint64 startUs = buffer.presentationTime.microseconds();
    // After 480 samples at 48000 Hz starting at 1000000, 1010000 is expected. A buffer at 1050000
    // continues the run; one at 1200000, or equally far back, drops the pending samples and starts
    // a new base.
    if (!m_nextInputUs || std::llabs(startUs - *m_nextInputUs) > DiscontinuityUs) {
        m_resampler->clear();
        m_outputBaseUs = startUs;
        m_outputSamples = 0;
    }
    // Taken from this buffer's own start, so slow drift never adds up to a jump. The 64-bit cast
    // comes before the multiplication to avoid overflow.
    m_nextInputUs = startUs + qint64(buffer.sampleCount) * 1000000 / buffer.format->sampleRate;
    if (!m_resampler->append(buffer))
        return;
    encodeAvailable();
}

void AudioEncoderUnit::encodeAvailable()
{
    const int frameSize = m_frame->nb_samples;
    // With frames of 1024, 1500 waiting samples give one frame and leave 476 for the next buffer.
    while (m_resampler->available() >= frameSize) {
        // The codec may still hold a reference to the last frame's data; this gives the frame its
        // own copy before it is overwritten.
        if (av_frame_make_writable(m_frame) < 0)
            return;
        m_resampler->read(reinterpret_cast<float**>(m_frame->extended_data), frameSize);
        // Computed from the total count, so rounding does not build up: at 48000 Hz and base 0,
        // sample 2048 gives 42666 µs, which rescales to tick 2048.
        const qint64 ptsUs = m_outputBaseUs + m_outputSamples * 1000000 / m_codec->sample_rate;
        m_frame->pts = av_rescale_q(ptsUs, AVRational{1, 1000000}, m_codec->time_base);
        m_outputSamples += frameSize;
        const int status = avcodec_send_frame(m_codec, m_frame);
        if (status < 0) {
            reportError(QStringLiteral("cannot encode audio: %1").arg(avErrorText(status)));
            return;
        }
        receivePackets(TakeFailure);
    }
}

void AudioEncoderUnit::takePacket(const AVPacket& packet)
{
    EncodedSample sample;
    sample.media = EncodedSample::Media::Audio;
    sample.track = m_track;
    sample.data = adtsHeader(m_codec->sample_rate, m_codec->ch_layout.nb_channels, packet.size) +
                  QByteArray(reinterpret_cast<const char*>(packet.data), packet.size);
    const qint64 pts = packet.pts == AV_NOPTS_VALUE ? 0 : packet.pts;
    sample.presentationTime =
        MediaTime::fromMicroseconds(av_rescale_q(pts, m_codec->time_base, AVRational{1, 1000000}));
    // The packets are taken as coming out in playing order, so both times are equal.
    sample.decodeTime = sample.presentationTime;
    sample.isKeyFrame = true;
    if (m_output)
        m_output->encoderDidOutput(sample);
}
