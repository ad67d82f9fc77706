#include "annotate/export/GifWriter.h"

#include "foundation/MediaModule.h"
#include "platform/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cmath>

struct GifWriter::State
{
    QSize size;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* filtered = nullptr;
    AVPacket* packet = nullptr;
    // The GIF is written straight into this array, without a second copy.
    QByteArray output;
    int64_t nextPts = 0;
    int lastDelay = 10;
    bool failed = false;
    bool wroteFrame = false;

    ~State()
    {
        av_packet_free(&packet);
        av_frame_free(&filtered);
        av_frame_free(&frame);
        avfilter_graph_free(&graph);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) {
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
            avformat_free_context(format);
        }
    }
};

GifWriter::GifWriter() : d(std::make_unique<State>()) {}

GifWriter::~GifWriter() = default;

static int appendOutput(void* opaque, uint8_t* data, int length)
{
    static_cast<QByteArray*>(opaque)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

static bool check(int result, const char* step)
{
    if (result >= 0)
        return true;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    Log::error(QStringLiteral("[annotate > gif] %1: %2").arg(QLatin1String(step), QString::fromUtf8(text)));
    return false;
}

bool GifWriter::open(const QSize& size)
{
    if (size.isEmpty() || d->format || !MediaModule::load())
        return false;
    av_log_set_level(AV_LOG_ERROR);
    d->size = size;
    if (!check(avformat_alloc_output_context2(&d->format, nullptr, "gif", nullptr), "output"))
        return false;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!encoder)
        return false;
    d->stream = avformat_new_stream(d->format, nullptr);
    d->codec = avcodec_alloc_context3(encoder);
    if (!d->stream || !d->codec)
        return false;
    d->codec->width = size.width();
    d->codec->height = size.height();
    d->codec->pix_fmt = AV_PIX_FMT_PAL8;
    d->codec->time_base = AVRational{1, 100};
    // Frames carry palettes of their own, so the encoder may not compare
    // palette indexes with the previous frame's.
    av_opt_set(d->codec->priv_data, "gifflags", "0", 0);
    if (!check(avcodec_open2(d->codec, encoder, nullptr), "encoder") ||
        !check(avcodec_parameters_from_context(d->stream->codecpar, d->codec), "parameters"))
        return false;
    d->stream->time_base = AVRational{1, 100};

    // Each frame gets its own palette. No dithering: a GIF frame seldom has
    // more colours than its palette holds, and mapping each colour to its
    // nearest is much cheaper than dithering every pixel.
    d->graph = avfilter_graph_alloc();
    const QByteArray arguments =
        QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
            .arg(size.width())
            .arg(size.height())
            .arg(int(AV_PIX_FMT_BGRA))
            .toLatin1();
    if (!d->graph ||
        !check(avfilter_graph_create_filter(&d->source, avfilter_get_by_name("buffer"), "in",
                                            arguments.constData(), nullptr, d->graph),
               "source") ||
        !check(avfilter_graph_create_filter(&d->sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                            nullptr, d->graph),
               "sink"))
        return false;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = d->source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = d->sink;
    const char* description = "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                              "[b][p]paletteuse=new=1:dither=none";
    const int parsed = avfilter_graph_parse_ptr(d->graph, description, &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!check(parsed, "filters") || !check(avfilter_graph_config(d->graph, nullptr), "filter set-up"))
        return false;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "loop", "0", 0);
    constexpr int BufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
    if (buffer)
        d->format->pb = avio_alloc_context(buffer, BufferSize, 1, &d->output, nullptr, appendOutput, nullptr);
    if (!d->format->pb)
        av_free(buffer);
    if (!d->format->pb || !check(avformat_write_header(d->format, &options), "header")) {
        av_dict_free(&options);
        return false;
    }
    av_dict_free(&options);
    d->frame = av_frame_alloc();
    d->filtered = av_frame_alloc();
    d->packet = av_packet_alloc();
    return d->frame && d->filtered && d->packet;
}

bool GifWriter::addFrame(const QImage& image, int delayMilliseconds)
{
    if (!d->format || d->failed || !d->frame)
        return false;
    QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    if (opaque.size() != d->size)
        opaque = opaque.scaled(d->size);
    const int delay = std::max(0, int(std::lround(delayMilliseconds / 10.0)));
    av_frame_unref(d->frame);
    d->frame->format = AV_PIX_FMT_BGRA;
    d->frame->width = d->size.width();
    d->frame->height = d->size.height();
    d->frame->pts = d->nextPts;
    d->frame->pkt_duration = delay;
    if (!check(av_frame_get_buffer(d->frame, 0), "frame")) {
        d->failed = true;
        return false;
    }
    for (int y = 0; y < d->size.height(); ++y)
        memcpy(d->frame->data[0] + y * d->frame->linesize[0], opaque.constScanLine(y),
               size_t(d->size.width()) * 4);
    d->nextPts += delay;
    d->lastDelay = delay;
    if (!check(av_buffersrc_add_frame_flags(d->source, d->frame, 0), "filter input")) {
        d->failed = true;
        return false;
    }
    return drain(false);
}

bool GifWriter::drain(bool flushing)
{
    for (;;) {
        const int got = av_buffersink_get_frame(d->sink, d->filtered);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            break;
        if (!check(got, "filter output"))
            return !(d->failed = true);
        const int sent = avcodec_send_frame(d->codec, d->filtered);
        av_frame_unref(d->filtered);
        if (!check(sent, "encode"))
            return !(d->failed = true);
        while (avcodec_receive_packet(d->codec, d->packet) >= 0) {
            d->packet->stream_index = d->stream->index;
            if (d->packet->duration <= 0)
                d->packet->duration = d->lastDelay;
            if (!check(av_write_frame(d->format, d->packet), "write"))
                return !(d->failed = true);
            d->wroteFrame = true;
            av_packet_unref(d->packet);
        }
    }
    if (flushing) {
        avcodec_send_frame(d->codec, nullptr);
        while (avcodec_receive_packet(d->codec, d->packet) >= 0) {
            d->packet->stream_index = d->stream->index;
            if (!check(av_write_frame(d->format, d->packet), "write"))
                return !(d->failed = true);
            d->wroteFrame = true;
            av_packet_unref(d->packet);
        }
    }
    return true;
}

QByteArray GifWriter::finish()
{
    if (!d->format || !d->format->pb)
        return {};
    if (!d->failed && check(av_buffersrc_add_frame_flags(d->source, nullptr, 0), "filter end"))
        drain(true);
    QByteArray result;
    // The muxer gives the last frame the delay set here.
    if (d->format->priv_data)
        av_opt_set_int(d->format->priv_data, "final_delay", d->lastDelay, 0);
    if (!d->failed && d->wroteFrame && check(av_write_trailer(d->format), "trailer")) {
        avio_flush(d->format->pb);
        if (d->format->pb->error >= 0)
            result = std::move(d->output);
        d->output = QByteArray();
    }
    return result;
}
