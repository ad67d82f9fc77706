/*
 * Encodes a moving colour pattern and a sine tone with FFmpeg, in memory, into lists of timed
 * samples. Both encoders work the same way: open the codec, refill one reused frame, send it,
 * collect whatever packets are ready, then send a null frame to flush the rest. Timestamps are
 * shifted by the caller's origin in seconds. A missing encoder, or one that will not open, gives
 * an empty list.
 */
#include "livesegments/EncodedTestMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <memory>

namespace {

struct ContextFree
{
    // FFmpeg's free functions take the address of a pointer and null it; here that is only the
    // deleter's own parameter.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Runs until the encoder has no packet to give, either because it wants more input or because it
// is fully flushed.
void drain(AVCodecContext* context, AVPacket* packet, QList<TsSample>& out, qint64 originSeconds)
{
    while (avcodec_receive_packet(context, packet) == 0) {
        TsSample sample;
        // A deep copy, since the packet's buffer is released below and the packet reused.
        sample.data = QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
        const qint32 scale = context->time_base.den;
        const qint64 base = originSeconds * scale;
        // Times are counted in units of 1/scale second. With a 1/15 time base and an origin of 10,
        // frame 3 gets 150 + 3 = 153, or 10.2 seconds. Encoder priming can make an audio pts
        // negative, placing that sample before the origin.
        sample.presentationTime = MediaTime{base + packet->pts * context->time_base.num, scale};
        sample.decodeTime = MediaTime{base + packet->dts * context->time_base.num, scale};
        sample.keyFrame = packet->flags & AV_PKT_FLAG_KEY;
        out.append(sample);
        av_packet_unref(packet);
    }
}

} // namespace

QList<TsSample> EncodedTestMedia::video(int frames, int keyFrameInterval, qint64 originSeconds)
{
    QList<TsSample> out;
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return out;
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(codec));
    context->width = 320;
    context->height = 240;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 15};
    context->framerate = AVRational{15, 1};
    // Equal limits, with scene-cut detection off below, fix the key frames: an interval of 15 puts
    // them at frames 0, 15, 30, one a second.
    context->gop_size = keyFrameInterval;
    context->keyint_min = keyFrameInterval;
    // Without B-frames, packets are decoded in the order they are shown.
    context->max_b_frames = 0;
    context->bit_rate = 300000;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    av_opt_set(context->priv_data, "x264-params", "scenecut=0", 0);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return out;

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 320;
    frame->height = 240;
    av_frame_get_buffer(frame.get(), 0);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame its own copy before it is redrawn.
        av_frame_make_writable(frame.get());
        // The sum wraps at 256, so x = 300 in the first row of frame 0 gives 44. Rows are
        // addressed through linesize, which may exceed the width.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + i * 3);
        // 4:2:0 chroma planes have half the width and half the height.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = uint8_t(128 + y - i);
                frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + x + i);
            }
        frame->pts = i;
        avcodec_send_frame(context.get(), frame.get());
        drain(context.get(), packet.get(), out, originSeconds);
    }
    avcodec_send_frame(context.get(), nullptr);
    drain(context.get(), packet.get(), out, originSeconds);
    return out;
}

QList<TsSample> EncodedTestMedia::audio(double seconds, double pitch, qint64 originSeconds)
{
    QList<TsSample> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return out;
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(codec));
    context->sample_rate = 44100;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&context->ch_layout, 2);
    context->bit_rate = 64000;
    context->time_base = AVRational{1, 44100};
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return out;

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_FLTP;
    // The frame size is known only once the codec is open.
    frame->nb_samples = context->frame_size;
    frame->sample_rate = 44100;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    av_frame_get_buffer(frame.get(), 0);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    const qint64 total = qint64(seconds * 44100);
    // Whole frames only, so the tone may overrun: at 1024 samples a frame, one second (44100)
    // takes 44 frames, or 45056 samples.
    for (qint64 start = 0; start < total; start += context->frame_size) {
        av_frame_make_writable(frame.get());
        for (int c = 0; c < 2; ++c) {
            auto* samples = reinterpret_cast<float*>(frame->data[c]);
            // The phase comes from the absolute sample position, so the wave continues unbroken
            // from frame to frame.
            for (int i = 0; i < context->frame_size; ++i)
                samples[i] = float(0.3 * std::sin(2 * M_PI * pitch * double(start + i) / 44100.0));
        }
        frame->pts = start;
        avcodec_send_frame(context.get(), frame.get());
        drain(context.get(), packet.get(), out, originSeconds);
    }
    // After this null frame the encoder takes no more input and gives up what it held back.
    avcodec_send_frame(context.get(), nullptr);
    drain(context.get(), packet.get(), out, originSeconds);
    return out;
}
