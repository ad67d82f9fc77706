/*
 * Encodes one track of a movie, H.264 video through libx264 or AAC audio, and passes the packets
 * to its MovieWriter. appendSampleBuffer merely queues a buffer; encode later runs on the writer's
 * queue, scales or resamples it and feeds the encoder, and writePackets collects what comes out.
 * Video time follows the buffers' timestamps, while audio time is a running count of samples, held
 * to the movie's clock with inserted silence. Video packets are written one step late, because a
 * packet's duration is known once its successor arrives. open must succeed first, and finish
 * drains everything that is still held.
 */
#include "recordings/MovieWriterInput.h"

#include "foundation/Logger.h"
#include "recordings/MovieWriter.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {
// Ticks per second of video time: a frame at 30 fps lasts 3000 ticks, one at 60 fps 1500.
constexpr int kVideoTimescale = 90000;
// A gap longer than this before an audio buffer is filled with silence, so
// that the track stays on the movie's time line.
constexpr double kAudioGapSeconds = 0.1;
} // namespace

// A description of the settings under AVFoundation-style keys; open reads the fields themselves
// and not this map.
QVariantMap MovieWriterInput::Settings::dictionary() const
{
    if (type == MediaType::Video) {
        return {{QStringLiteral("AVVideoCodecKey"), QStringLiteral("avc1")},
                {QStringLiteral("AVVideoWidthKey"), width},
                {QStringLiteral("AVVideoHeightKey"), height},
                {QStringLiteral("AVVideoCompressionPropertiesKey"),
                 QVariantMap{{QStringLiteral("AllowFrameReordering"), allowFrameReordering},
                             {QStringLiteral("AverageBitRate"), averageBitRate},
                             {QStringLiteral("ExpectedFrameRate"), expectedSourceFrameRate},
                             {QStringLiteral("MaxKeyFrameInterval"), maxKeyFrameInterval}}}};
    }
    return {{QStringLiteral("AVFormatIDKey"), QStringLiteral("aac ")},
            {QStringLiteral("AVSampleRateKey"), sampleRate},
            {QStringLiteral("AVNumberOfChannelsKey"), channels},
            {QStringLiteral("AVEncoderBitRateKey"), encoderBitRate}};
}

MovieWriterInput::MovieWriterInput(Settings settings) : m_settings(std::move(settings))
{
    // A waiting video buffer holds a whole picture, about 8 MB at 1920 x 1080 with 4 bytes a
    // pixel, so far fewer may wait than audio buffers.
    m_queueLimit = m_settings.type == MediaType::Video ? 4 : 32;
}

// m_stream is not freed here, because it belongs to the writer's format context.
MovieWriterInput::~MovieWriterInput()
{
    avcodec_free_context(&m_codec);
    av_frame_free(&m_frame);
    av_packet_free(&m_heldPacket);
    sws_freeContext(m_scaler);
    swr_free(&m_resampler);
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
}

// Callers have to ask this before appending: appendSampleBuffer does not test the limit itself.
bool MovieWriterInput::isReadyForMoreMediaData() const
{
    auto writer = m_writer.lock();
    return writer && writer->status() == MovieWriter::Status::writing && m_pending.load() < m_queueLimit;
}

// True means queued, not encoded; a later encoding error shows in the writer's status. Buffers
// that arrive before the session has started are refused.
bool MovieWriterInput::appendSampleBuffer(const SampleBuffer& buffer)
{
    auto writer = m_writer.lock();
    if (!writer || writer->status() != MovieWriter::Status::writing || !writer->isSessionStarted())
        return false;
    auto self = writer->sharedInput(this);
    if (!self)
        return false;
    writer->enqueue(self, buffer);
    return true;
}

// Called from startWriting, before the header exists. error must not be null, since failures are
// written through it unchecked.
bool MovieWriterInput::open(AVFormatContext* format, int streamIndex, QString* error)
{
    const bool video = m_settings.type == MediaType::Video;
    const AVCodec* codec =
        video ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        *error = video ? QStringLiteral("no H.264 encoder") : QStringLiteral("no AAC encoder");
        return false;
    }
    m_codec = avcodec_alloc_context3(codec);
    AVDictionary* options = nullptr;
    if (video) {
        m_codec->width = m_settings.width;
        m_codec->height = m_settings.height;
        m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // Video timestamps count ticks of 1/90000 s; in the audio branch they count samples.
        m_codec->time_base = AVRational{1, kVideoTimescale};
        m_codec->framerate = AVRational{m_settings.expectedSourceFrameRate, 1};
        m_codec->bit_rate = m_settings.averageBitRate;
        m_codec->gop_size = m_settings.maxKeyFrameInterval;
        m_codec->max_b_frames = m_settings.allowFrameReordering ? 3 : 0;
        av_dict_set(&options, "preset", "veryfast", 0);
        // Frames leave the encoder as they come, so what is on disk is never
        // seconds behind the screen.
        av_dict_set(&options, "tune", "zerolatency", 0);
    } else {
        m_codec->sample_rate = m_settings.sampleRate;
        av_channel_layout_default(&m_codec->ch_layout, m_settings.channels);
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->bit_rate = m_settings.encoderBitRate;
        m_codec->time_base = AVRational{1, m_settings.sampleRate};
    }
    // MP4 and QuickTime keep the codec configuration in the file header instead of in the packets.
    // The flag has to be set before the encoder is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int status = avcodec_open2(m_codec, codec, &options);
    av_dict_free(&options);
    if (status < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(status, text, sizeof text);
        *error = QStringLiteral("cannot open the encoder: %1").arg(QString::fromUtf8(text));
        return false;
    }
    m_stream = avformat_new_stream(format, nullptr);
    m_stream->id = streamIndex;
    // Just a request: avformat_write_header may choose another time base, which is why writePacket
    // rescales.
    m_stream->time_base = m_codec->time_base;
    avcodec_parameters_from_context(m_stream->codecpar, m_codec);
    m_format = format;
    m_frame = av_frame_alloc();
    if (video) {
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = m_settings.width;
        m_frame->height = m_settings.height;
        // One picture buffer serves the whole track; it also keeps the last picture for finish to
        // repeat.
        av_frame_get_buffer(m_frame, 0);
    } else {
        // Starts with room for one second; av_audio_fifo_write enlarges it when needed.
        m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_settings.channels, m_settings.sampleRate);
    }
    return true;
}

void MovieWriterInput::reportEncoderFailure(int status)
{
    // The encoder itself gave up: the logger's watch cancels the recording
    // and reports it, whatever the encoder.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    Logger::common(
        QStringLiteral("[re] %1 %2 (libav: %3)")
            .arg(m_settings.type == MediaType::Video ? QStringLiteral("video") : QStringLiteral("audio"),
                 Logger::encoderFailureText(), QString::fromUtf8(text)));
}

int MovieWriterInput::writePacket(AVPacket* packet)
{
    auto writer = m_writer.lock();
    packet->stream_index = m_stream->index;
    // Taken before the rescale below, which overwrites packet->pts. At 90000 ticks a second, pts
    // 45000 becomes 500000 us, the time the writer cuts fragments by.
    const qint64 ptsUs = av_rescale_q(packet->pts, m_codec->time_base, AVRational{1, 1000000});
    av_packet_rescale_ts(packet, m_codec->time_base, m_stream->time_base);
    const bool key = m_settings.type == MediaType::Video && (packet->flags & AV_PKT_FLAG_KEY);
    const int status = writer ? writer->writePacket(packet, key, ptsUs) : AVERROR(EINVAL);
    // Emptied on success and failure alike, so the caller can reuse the packet.
    av_packet_unref(packet);
    return status;
}

// Takes packets until the encoder has none. EAGAIN (it needs more input) and EOF (it is drained)
// are the normal ends and count as success.
int MovieWriterInput::writePackets(bool flushing)
{
    const bool video = m_settings.type == MediaType::Video;
    AVPacket* packet = av_packet_alloc();
    int status = 0;
    while (true) {
        status = avcodec_receive_packet(m_codec, packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            status = 0;
            break;
        }
        if (status < 0) {
            reportEncoderFailure(status);
            break;
        }
        if (!video) {
            status = writePacket(packet);
        } else {
            // The held packet shows until this one.
            if (m_heldPacket) {
                // Held pts 0 and new pts 3000 give a duration of 3000 ticks, 1/30 s. The lower
                // bound of 1 keeps the duration positive if timestamps do not rise.
                m_heldPacket->duration = std::max<int64_t>(1, packet->pts - m_heldPacket->pts);
                status = writePacket(m_heldPacket);
            } else {
                m_heldPacket = av_packet_alloc();
            }
            // av_packet_move_ref does not release what its target held; the target is blank here,
            // either new or emptied by writePacket.
            av_packet_move_ref(m_heldPacket, packet);
        }
        if (status < 0)
            break;
    }
    Q_UNUSED(flushing);
    av_packet_free(&packet);
    return status;
}

// Runs on the writer's queue. A buffer that cannot be used is dropped with 0; a negative result
// makes the writer fail the whole movie.
int MovieWriterInput::encode(const SampleBuffer& buffer, qint64 sessionStartUs)
{
    if (!m_codec || !m_format)
        return 0;
    const qint64 relativeUs = buffer.presentationTime.microseconds() - sessionStartUs;
    if (m_settings.type == MediaType::Video) {
        if (!buffer.pixels || buffer.width <= 0 || buffer.height <= 0 || relativeUs < 0)
            return 0;
        const qint64 pts = av_rescale(relativeUs, kVideoTimescale, 1000000);
        // The encoder needs rising timestamps. Frames at 100000 us and 100005 us both round to
        // tick 9000, so the second is dropped.
        if (pts <= m_lastVideoPts)
            return 0;
        m_lastVideoPts = pts;
        // The context is reused while the source size stays the same and rebuilt when it changes;
        // the output size is fixed, so a resized source is scaled to the track.
        m_scaler = sws_getCachedContext(m_scaler, buffer.width, buffer.height, AV_PIX_FMT_BGR0,
                                        m_settings.width, m_settings.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                        nullptr, nullptr, nullptr);
        if (!m_scaler)
            return AVERROR(EINVAL);
        // The encoder may still refer to the previous picture's buffer; this gives the frame one
        // of its own before it is overwritten.
        int status = av_frame_make_writable(m_frame);
        if (status < 0)
            return status;
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(buffer.pixels->constData())};
        const int sourceStride[1] = {buffer.stride};
        sws_scale(m_scaler, source, sourceStride, 0, buffer.height, m_frame->data, m_frame->linesize);
        m_frame->pts = pts;
        status = avcodec_send_frame(m_codec, m_frame);
        if (status < 0) {
            reportEncoderFailure(status);
            return status;
        }
        return writePackets(false);
    }

    // Audio: into the track's format, then onto the movie's time line.
    if (!buffer.format || buffer.sampleCount <= 0)
        return 0;
    const AudioFormat input = *buffer.format;
    // Rebuilt when the source's audio format changes, for instance after a switch of device with
    // another sample rate.
    if (!m_resampler || !m_resamplerInput || !(*m_resamplerInput == input)) {
        swr_free(&m_resampler);
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, input.channels);
        AVSampleFormat inFormat = input.sample == AudioFormat::Sample::Float32
                                      ? (input.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP)
                                      : (input.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P);
        int status =
            swr_alloc_set_opts2(&m_resampler, &m_codec->ch_layout, AV_SAMPLE_FMT_FLTP, m_settings.sampleRate,
                                &inLayout, inFormat, input.sampleRate, 0, nullptr);
        if (status >= 0)
            status = swr_init(m_resampler);
        if (status < 0)
            return status;
        // Recorded after swr_init succeeded, so a format that failed is not taken for the one in
        // use.
        m_resamplerInput = input;
    }
    const qint64 startSample = av_rescale(relativeUs, m_settings.sampleRate, 1000000);
    qint64 skip = 0;
    // A negative count marks a track without audio so far. Its first buffer sets the alignment: at
    // 48 kHz, one that starts 250 ms into the session gets 12000 samples of silence before it, and
    // one that starts 10 ms early loses its first 480 samples.
    if (m_queuedSamples < 0) {
        m_queuedSamples = 0;
        if (startSample > 0) {
            const int status = padSilence(startSample);
            if (status < 0)
                return status;
        } else {
            skip = -startSample;
        }
    } else if (startSample - m_queuedSamples > qint64(kAudioGapSeconds * m_settings.sampleRate)) {
        // At 48 kHz the limit is 4800 samples: a gap of 9600 is filled, while one of 480 is
        // ignored and the buffer simply follows on. This keeps small timestamp jitter from
        // punching holes into the sound.
        const int status = padSilence(startSample - m_queuedSamples);
        if (status < 0)
            return status;
    }
    // An upper bound that includes samples the resampler still holds back, plus some slack.
    const int outCapacity = int(swr_get_out_samples(m_resampler, buffer.sampleCount)) + 64;
    uint8_t** converted = nullptr;
    int status = av_samples_alloc_array_and_samples(&converted, nullptr, m_settings.channels, outCapacity,
                                                    AV_SAMPLE_FMT_FLTP, 0);
    if (status < 0)
        return status;
    const uint8_t* planes[8] = {};
    // Planar audio lies channel after channel in one block: with 1024 samples of 4 bytes, the
    // second channel starts at byte 4096. Interleaved audio needs just the first pointer.
    const int planeBytes = buffer.sampleCount * input.bytesPerSample();
    for (int c = 0; c < (input.interleaved ? 1 : std::min(input.channels, 8)); ++c)
        planes[c] = reinterpret_cast<const uint8_t*>(buffer.audio.constData()) +
                    (input.interleaved ? 0 : c * planeBytes);
    const int produced = swr_convert(m_resampler, converted, outCapacity, planes, buffer.sampleCount);
    // The skipped samples are passed over by moving each plane's start. A buffer that lies wholly
    // within the skip adds nothing, and a negative result falls through to the clean-up before it
    // is returned.
    if (produced > skip) {
        uint8_t* shifted[8] = {};
        for (int c = 0; c < m_settings.channels && c < 8; ++c)
            shifted[c] = converted[c] + skip * sizeof(float);
        av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(shifted), int(produced - skip));
        m_queuedSamples += produced - skip;
    }
    // The first pointer owns the sample block of all planes; it has to go before the array that
    // holds it.
    av_freep(&converted[0]);
    av_freep(&converted);
    if (produced < 0)
        return produced;
    return encodeAudioFrames(false);
}

int MovieWriterInput::padSilence(qint64 samples)
{
    const int chunk = 4096;
    std::vector<float> zeros(chunk, 0.0f);
    void* planes[8];
    // All planes share one block of zeros, which works because the FIFO copies from them.
    for (int c = 0; c < 8; ++c)
        planes[c] = zeros.data();
    while (samples > 0) {
        const int now = int(std::min<qint64>(samples, chunk));
        av_audio_fifo_write(m_fifo, planes, now);
        m_queuedSamples += now;
        samples -= now;
        // Encoding after each chunk keeps the FIFO small during long gaps: 441000 samples go
        // through as 107 full chunks and one of 2728.
        const int status = encodeAudioFrames(false);
        if (status < 0)
            return status;
    }
    return 0;
}

// Sends whole encoder frames and leaves the rest for the next call. With 2500 samples and a frame
// size of 1024, two frames go out and 452 samples wait; flushing sends those as a short last
// frame, which AAC accepts just at the end.
int MovieWriterInput::encodeAudioFrames(bool flushing)
{
    const int frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
    while (av_audio_fifo_size(m_fifo) >= frameSize || (flushing && av_audio_fifo_size(m_fifo) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(m_fifo));
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = m_settings.sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &m_codec->ch_layout);
        int status = av_frame_get_buffer(frame, 0);
        if (status >= 0) {
            av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(frame->data), count);
            // The timestamp is the number of samples sent so far, so any gap not filled beforehand
            // would shift all later sound forward.
            frame->pts = m_encodedSamples;
            m_encodedSamples += count;
            status = avcodec_send_frame(m_codec, frame);
            if (status < 0)
                reportEncoderFailure(status);
        }
        av_frame_free(&frame);
        if (status < 0)
            return status;
        status = writePackets(false);
        if (status < 0)
            return status;
    }
    return 0;
}

// The order matters: leftover audio or the closing picture goes in first, then the encoder is
// drained, and the held video packet is written last, before the writer adds the trailer.
int MovieWriterInput::finish(std::optional<qint64> sessionDurationUs)
{
    if (!m_codec || !m_format)
        return 0;
    if (m_settings.type == MediaType::Audio) {
        const int status = encodeAudioFrames(true);
        if (status < 0)
            return status;
    }
    const int64_t oneFrame = kVideoTimescale / std::max(1, m_settings.expectedSourceFrameRate);
    if (m_settings.type == MediaType::Video && sessionDurationUs && m_lastVideoPts >= 0) {
        // The last picture once more, one frame before the end: the movie ends
        // on a frame of its own, however long the screen stood still.
        const int64_t closing = av_rescale(*sessionDurationUs, kVideoTimescale, 1000000) - oneFrame;
        // For 10 s at 30 fps the end is tick 900000 and the closing frame falls on 897000. It is
        // sent when the last picture lies before 894000; otherwise that picture's own duration is
        // stretched to the end below.
        if (closing > m_lastVideoPts + oneFrame) {
            m_lastVideoPts = closing;
            m_frame->pts = closing;
            const int sent = avcodec_send_frame(m_codec, m_frame);
            if (sent < 0) {
                reportEncoderFailure(sent);
                return sent;
            }
            const int written = writePackets(false);
            if (written < 0)
                return written;
        }
    }
    // A null frame tells the encoder that no more input follows; EOF means it was told before.
    int status = avcodec_send_frame(m_codec, nullptr);
    if (status < 0 && status != AVERROR_EOF)
        return status;
    status = writePackets(true);
    // Audio ends here, since writePackets holds packets back for video alone.
    if (status < 0 || !m_heldPacket || m_heldPacket->size == 0)
        return status;
    // The last frame: until the end of the session, at least one frame interval.
    int64_t duration = oneFrame;
    if (sessionDurationUs) {
        const int64_t end = av_rescale(*sessionDurationUs, kVideoTimescale, 1000000);
        // A last packet at 897000 with the end at 900000 lasts 3000 ticks; an end before or close
        // to the packet still gives it one full frame.
        duration = std::max(oneFrame, end - m_heldPacket->pts);
    }
    m_heldPacket->duration = duration;
    status = writePacket(m_heldPacket);
    av_packet_free(&m_heldPacket);
    return status;
}
