#pragma once

#include <QImage>

// The raw pixel work behind the image operations: a Gaussian blur whose edges
// extend without limit (so they do not darken), pixellation on a centred grid,
// and cropping. They work on 32-bit pixels (RGB32 or premultiplied ARGB32) row by
// row, so they stay fast on 4K screenshots. Any thread.
class ImageFilters
{
public:
    // The image blurred with a Gaussian of standard deviation `radius` pixels;
    // pixels past the edges count as copies of the nearest edge pixel. A radius
    // below 0.01 changes nothing; one above the image's longest side counts as
    // that side. The work grows with the radius. Null for a null image.
    static QImage gaussianBlurred(const QImage& image, double radius);

    // The image blurred with `blurRadius` as above and then cut into square cells
    // of side `cellSize` pixels (1 at least) laid on a grid whose lines run through
    // the image's centre; every cell takes the blurred colour at its middle (cells
    // cut by the image's edge take theirs from the middle of the whole cell).
    // Only the cells' middles are blurred, which gives the same picture as
    // blurring the whole image first, in time that hardly depends on the radius.
    // Null for a null image.
    static QImage pixellated(const QImage& image, double blurRadius, double cellSize);

    // The part of the image inside `rect` (top-left pixels), cut to the image.
    static QImage cropped(const QImage& image, const QRect& rect);

    // The image as 32-bit pixels the filters read: RGB32 and premultiplied ARGB32
    // stay as they are, anything else becomes premultiplied ARGB32.
    static QImage withFilterFormat(const QImage& image);
};
