#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

// Encodes an animated GIF with the ffmpeg libraries' GIF encoder. Every frame
// gets a palette of its own (see GifFrameQuantizer); frames are quantized and
// encoded in their order on a thread of the writer's own, with one set of the
// quantizer's tables for the whole GIF, while the caller draws the next ones,
// so only a few frames are held in memory besides the output. A frame's delay is kept
// to the centisecond, and the result loops forever.
class GifWriter
{
public:
    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Every frame must have this pixel size. False when the encoder cannot start.
    bool open(const QSize& size);
    // The frame is made opaque; delay in milliseconds, rounded to centiseconds.
    // Waits while too many frames are still being quantized. False once a step
    // has failed.
    bool addFrame(const QImage& frame, int delayMilliseconds);
    // Waits for the frames given, then gives the GIF; empty when nothing was
    // written or a step failed.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> d;
};
