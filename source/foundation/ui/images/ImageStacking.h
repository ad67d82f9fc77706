#pragma once

#include <QImage>

// How a scrolling capture puts its frames together. Sizes are read in points
// and cut to whole points; the results have a pixel ratio of 1. A step that
// fails logs one info line and gives a null image.
class ImageStacking
{
public:
    // `base` with `overlay` laid over it, stretched to the base's width, its top
    // edge `offset` points above the base's bottom edge. Keeps the base's size.
    static QImage drawWithCrop(const QImage& base, const QImage& overlay, int offset);

    // `top` stacked above `bottom`, overlapping by `offset` points, where the
    // bottom image covers the top one. The canvas is s × the top's width by
    // s × (both heights) − s × offset pixels, s being the top image's pixel
    // ratio (1 for the application's own captures).
    static QImage draw(const QImage& top, const QImage& bottom, int offset);
};
