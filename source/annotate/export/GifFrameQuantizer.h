#pragma once

#include <QSize>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

// Turns BGRA frames of one size into palette frames (PAL8), each with a palette
// of its own made from that frame alone (palettegen/paletteuse, no dithering),
// with the ffmpeg libraries. A frame's result depends on that frame only, so
// quantizers on several threads give what one gives. Not thread-safe: one
// thread at a time.
class GifFrameQuantizer
{
public:
    explicit GifFrameQuantizer(const QSize& size);
    ~GifFrameQuantizer();
    GifFrameQuantizer(const GifFrameQuantizer&) = delete;
    GifFrameQuantizer& operator=(const GifFrameQuantizer&) = delete;

    // Sets up the filters ahead of the first frame; false when they cannot be
    // made.
    bool prepare();
    // Takes the frame's data (the frame is left empty) and puts its palette
    // frame, with the same timing, into `out`. Frames may come in any order of
    // time. False when a step fails.
    bool quantize(AVFrame* bgra, AVFrame* out);
    // True for a libav result that is no error; else logs the step and the
    // library's words for the error, and answers false.
    static bool check(int result, const char* step);

private:
    void freeGraph();

    const QSize m_size;
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    // The time of the last frame through the graph: one at that time or before
    // gets a new graph.
    long long m_lastPts = 0;
};
