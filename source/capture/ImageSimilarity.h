#pragma once

#include <QImage>

// How alike two frames of a scrolling capture look, in percent: both are
// shrunk to the same small greyscale copy, and the answer is
// (1 - mean absolute difference) x 100 with the difference weighed against
// the pictures' own contrast, so that a JPEG re-encode or a blinking caret
// stays at 97 or more while neighbouring strips of text, code or pictures
// fall below 92. 0 when either image is null. Any thread; no state.
class ImageSimilarity
{
public:
    static float similarity(const QImage& a, const QImage& b);
    // The threshold at which a frame of this many square points counts as
    // the same as the one before.
    static float threshold(double area);
};
