#pragma once

#include <QSize>

#include <deque>
#include <functional>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

// Turns BGRA frames of one size into palette frames (PAL8), each with a palette
// of its own made from that frame alone (palettegen/paletteuse, no dithering),
// with the ffmpeg libraries. One set of filters serves every frame of a GIF:
// making them anew costs more than a frame (their colour tables are large).
// The filters hold a frame back until they have the next one or the end, so a
// palette frame comes out one frame late, and the last at finish(). Frames
// keep their timing, whatever it is (even two at one time), and their opaque
// value. Not thread-safe:
// one thread at a time.
class GifFrameQuantizer
{
public:
    // Takes a palette frame (its data is the taker's to free); false stops the
    // work with a failure.
    using Output = std::function<bool(AVFrame*)>;

    explicit GifFrameQuantizer(const QSize& size);
    ~GifFrameQuantizer();
    GifFrameQuantizer(const GifFrameQuantizer&) = delete;
    GifFrameQuantizer& operator=(const GifFrameQuantizer&) = delete;

    // Sets up the filters ahead of the first frame; false when they cannot be
    // made.
    bool prepare();
    // Takes the frame's data (the frame is left empty) and hands the palette
    // frames that are done to `output`, in the order the frames came. False
    // when a step fails.
    bool add(AVFrame* bgra, const Output& output);
    // Ends the frames: the ones held back go to `output`. False when a step
    // fails.
    bool finish(const Output& output);
    // True for a libav result that is no error; else logs the step and the
    // library's words for the error, and answers false.
    static bool check(int result, const char* step);

private:
    struct Timing
    {
        long long pts;
        long long duration;
        void* opaque;
    };
    bool takeOutput(const Output& output);
    void freeGraph();

    const QSize m_size;
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    // The filters see the frames one centisecond apart, as their times must
    // rise; each frame's own timing waits here and goes back on its palette
    // frame.
    long long m_nextPts = 0;
    std::deque<Timing> m_timings;
};
