#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

// Encodes an animated GIF with the ffmpeg libraries, one frame at a time, so
// that only the frame being handed over is held in memory besides the output.
// Every frame gets a palette of its own (palettegen/paletteuse, no dithering),
// its delay is kept to the centisecond, and the result loops forever.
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
    bool addFrame(const QImage& frame, int delayMilliseconds);
    // The GIF; empty when nothing was written or a step failed.
    QByteArray finish();

private:
    struct State;
    bool drain(bool flushing);
    std::unique_ptr<State> d;
};
