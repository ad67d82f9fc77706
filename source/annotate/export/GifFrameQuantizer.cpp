#include "annotate/export/GifFrameQuantizer.h"

#include "platform/Log.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
}

bool GifFrameQuantizer::check(int result, const char* step)
{
    if (result >= 0)
        return true;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    Log::error(QStringLiteral("[annotate > gif] %1: %2").arg(QLatin1String(step), QString::fromUtf8(text)));
    return false;
}

GifFrameQuantizer::GifFrameQuantizer(const QSize& size) : m_size(size) {}

GifFrameQuantizer::~GifFrameQuantizer()
{
    freeGraph();
}

void GifFrameQuantizer::freeGraph()
{
    avfilter_graph_free(&m_graph);
    m_source = nullptr;
    m_sink = nullptr;
    m_timings.clear();
    m_nextPts = 0;
}

bool GifFrameQuantizer::prepare()
{
    if (m_graph)
        return true;
    // Each frame gets its own palette (the histogram starts afresh for each,
    // and the colour map follows each new palette). No dithering: a GIF frame seldom has
    // more colours than its palette holds, and mapping each colour to its
    // nearest is much cheaper than dithering every pixel.
    m_graph = avfilter_graph_alloc();
    const QByteArray arguments =
        QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
            .arg(m_size.width())
            .arg(m_size.height())
            .arg(int(AV_PIX_FMT_BGRA))
            .toLatin1();
    if (!m_graph ||
        !check(avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in",
                                            arguments.constData(), nullptr, m_graph),
               "source") ||
        !check(avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                            nullptr, m_graph),
               "sink")) {
        freeGraph();
        return false;
    }
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        freeGraph();
        return false;
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = m_source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = m_sink;
    const char* description = "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                              "[b][p]paletteuse=new=1:dither=none";
    const int parsed = avfilter_graph_parse_ptr(m_graph, description, &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!check(parsed, "filters") || !check(avfilter_graph_config(m_graph, nullptr), "filter set-up")) {
        freeGraph();
        return false;
    }
    return true;
}

bool GifFrameQuantizer::add(AVFrame* bgra, const Output& output)
{
    if (!prepare())
        return false;
    m_timings.push_back({bgra->pts, bgra->pkt_duration, bgra->opaque});
    bgra->pts = m_nextPts++;
    if (!check(av_buffersrc_add_frame_flags(m_source, bgra, 0), "filter input")) {
        freeGraph();
        return false;
    }
    return takeOutput(output);
}

bool GifFrameQuantizer::finish(const Output& output)
{
    if (!m_graph)
        return m_timings.empty();
    if (!check(av_buffersrc_add_frame_flags(m_source, nullptr, 0), "filter end")) {
        freeGraph();
        return false;
    }
    const bool taken = takeOutput(output);
    freeGraph();
    return taken && m_timings.empty();
}

bool GifFrameQuantizer::takeOutput(const Output& output)
{
    for (;;) {
        AVFrame* frame = av_frame_alloc();
        if (!frame) {
            freeGraph();
            return false;
        }
        const int got = av_buffersink_get_frame(m_sink, frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            av_frame_free(&frame);
            return true;
        }
        if (!check(got, "filter output") || m_timings.empty()) {
            av_frame_free(&frame);
            freeGraph();
            return false;
        }
        frame->pts = m_timings.front().pts;
        frame->pkt_duration = m_timings.front().duration;
        frame->opaque = m_timings.front().opaque;
        m_timings.pop_front();
        if (!output(frame)) {
            freeGraph();
            return false;
        }
    }
}
