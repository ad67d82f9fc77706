/*
 * Opens a video once and then answers frame requests by seeking back to a keyframe, decoding
 * forward and scaling the chosen frame into a QImage. The libav objects live in State, which
 * open() builds completely before storing it in m_state, so a failed open leaves the decoder
 * closed. frameAt() reuses the codec, frames and scaler between calls and therefore clears
 * leftovers first. Both restart the clock in State, which libav polls through the interrupt
 * callback.
 */
#include "video/VeskFrameDecoder.h"
#include "foundation/MediaModule.h"

#include <QElapsedTimer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// Owns the libav objects. Pointers not yet allocated stay null, which the free functions accept,
// so open() can return at any step and leave the cleanup to the destructor.
struct VeskFrameDecoder::State
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* kept = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    // Reading stops once the clock passes the limit (0: none).
    QElapsedTimer clock;
    qint64 limitMs = 0;

    void startClock(int milliseconds)
    {
        limitMs = milliseconds;
        clock.start();
    }
    // A nonzero result makes libav abandon a blocking read with an error. With a limit of 500,
    // reading goes on at 500 ms elapsed and stops at 501.
    static int interrupted(void* opaque)
    {
        const State* state = static_cast<const State*>(opaque);
        return state->limitMs > 0 && state->clock.elapsed() > state->limitMs ? 1 : 0;
    }

    ~State()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&kept);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

VeskFrameDecoder::VeskFrameDecoder() = default;
VeskFrameDecoder::~VeskFrameDecoder() = default;

bool VeskFrameDecoder::open(const QString& path)
{
    m_state.reset();
    if (!MediaModule::load())
        return false;
    auto state = std::make_unique<State>();
    state->startClock(m_timeLimitMs);
    state->format = avformat_alloc_context();
    if (!state->format)
        return false;
    // Set before the file is opened, so that the opening obeys the limit too. The callback keeps
    // the raw address of the State, which stays valid when the unique_ptr is moved into m_state.
    state->format->interrupt_callback = {&State::interrupted, state.get()};
    // On failure the context is freed and the pointer cleared.
    if (avformat_open_input(&state->format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    if (avformat_find_stream_info(state->format, nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (state->stream < 0 || !codec)
        return false;
    state->codec = avcodec_alloc_context3(codec);
    if (!state->codec ||
        avcodec_parameters_to_context(state->codec, state->format->streams[state->stream]->codecpar) < 0)
        return false;
    state->codec->thread_count = 1;
    if (avcodec_open2(state->codec, codec, nullptr) < 0)
        return false;
    state->frame = av_frame_alloc();
    state->kept = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (!state->frame || !state->kept || !state->packet)
        return false;
    m_state = std::move(state);
    return true;
}

bool VeskFrameDecoder::isOpen() const
{
    return m_state != nullptr;
}

QImage VeskFrameDecoder::frameAt(qint64 milliseconds, int maxWidth)
{
    if (!m_state)
        return {};
    State& s = *m_state;
    s.startClock(m_timeLimitMs);
    AVStream* stream = s.format->streams[s.stream];
    // Stream timestamps need not begin at 0, so the request is shifted by the start; a negative
    // time counts as 0. With a time base of 1/90000 and a start of 900, 2000 ms gives 900 + 180000
    // = 180900.
    const qint64 start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const qint64 target =
        start + av_rescale_q(qMax<qint64>(0, milliseconds), AVRational{1, 1000}, stream->time_base);
    // The backward flag asks for a keyframe at or before the target, from which decoding can
    // begin. If that fails, the search starts from the stream's beginning.
    if (av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(s.format, s.stream, start, AVSEEK_FLAG_BACKWARD);
    // Drops frames buffered by an earlier call and ends its draining; a drained codec would take
    // no more packets without this.
    avcodec_flush_buffers(s.codec);
    av_frame_unref(s.kept);

    bool haveKept = false;
    bool done = false;
    bool draining = false;
    while (!done) {
        if (!draining) {
            const int read = av_read_frame(s.format, s.packet);
            if (read < 0) {
                draining = true;
                // A null packet tells the decoder that the input is over, so it hands out the
                // frames it still holds. A read stopped by the time limit ends here as well, so a
                // frame decoded by then can still be returned.
                avcodec_send_packet(s.codec, nullptr);
            } else {
                if (s.packet->stream_index == s.stream)
                    avcodec_send_packet(s.codec, s.packet);
                av_packet_unref(s.packet);
            }
        }
        while (true) {
            const int got = avcodec_receive_frame(s.codec, s.frame);
            // The decoder wants another packet. While draining it reports the end of the stream
            // instead, which the next test turns into the end of the search.
            if (got == AVERROR(EAGAIN))
                break;
            if (got < 0) {
                done = true;
                break;
            }
            const qint64 pts = s.frame->best_effort_timestamp;
            // The first frame after the time ends the search, unless none came before it.
            if (pts != AV_NOPTS_VALUE && pts > target && haveKept) {
                av_frame_unref(s.frame);
                done = true;
                break;
            }
            // The newest frame becomes the candidate: with frames at 0, 40 and 80 and a target of
            // 50, 0 and 40 are kept in turn, then 80 ends the search and 40 remains. The old
            // reference has to be released first, since av_frame_move_ref() overwrites its
            // destination without freeing it.
            av_frame_unref(s.kept);
            av_frame_move_ref(s.kept, s.frame);
            haveKept = true;
            if (pts != AV_NOPTS_VALUE && pts >= target) {
                done = true;
                break;
            }
        }
    }
    if (!haveKept)
        return {};

    const int width = s.kept->width;
    const int height = s.kept->height;
    if (width <= 0 || height <= 0)
        return {};
    // Frames are shrunk but not enlarged, and a maxWidth below 2 counts as 2. At maxWidth 960,
    // 1920x1080 becomes 960x540 and 640x360 stays. The height is computed in 64 bits so that the
    // product cannot overflow an int.
    const int outWidth = qMin(width, qMax(2, maxWidth));
    const int outHeight = qMax(1, int(qint64(height) * outWidth / width));
    // Returns the same context while sizes and format are unchanged, and otherwise frees it and
    // makes a new one, so the result has to replace the old pointer.
    s.scaler = sws_getCachedContext(s.scaler, width, height, AVPixelFormat(s.kept->format), outWidth,
                                    outHeight, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.scaler)
        return {};
    QImage image(outWidth, outHeight, QImage::Format_RGB32);
    // RGB32 is one packed plane, so the other three stay null; the stride is the image's own line
    // length, which may include padding.
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(s.scaler, s.kept->data, s.kept->linesize, 0, height, planes, strides);
    av_frame_unref(s.kept);
    return image;
}
