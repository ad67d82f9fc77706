#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>

// The picture work several windows share: rasterising, pixellation for the
// editor's pixelate graphic, flips and tints, and the test for a window capture.
// A QImage's size in points is its pixel size over its device pixel ratio; where
// a point has to become a pixel, it is the top-left pixel of that point, once.
// A null image answers null (or NO), as an image that could not be made.
// Any thread, except `imageTintedWithColor`, which reads the primary screen.
class ImageOperations
{
public:
    // A premultiplied ARGB32 copy at the image's own pixel size and ratio; null
    // when its point width or height is not finite or below 1.
    static QImage rasterizedBitmapRep(const QImage& image);
    // The same for a picture held at several pixel sizes of one point size: the
    // widest representation (of a height above 0; the first of equal widths),
    // else a transparent canvas of the point size rounded up; drawn at that
    // size with the point size kept.
    static QImage rasterizedBitmapRep(const QList<QImage>& representations, const QSizeF& pointSize);

    // Blurred (radius multiplier × 0.5 pixels, edges extended) and cut into cells
    // of multiplier × 10 pixels on a grid centred on the picture; same size and
    // ratio as the image. Null when it cannot be rasterised.
    static QImage pixelateImage(const QImage& image, double multiplier);

    // Whether the bottom-left pixel is fully transparent: window captures with
    // their shadow margin have transparent corners, screen-area captures do not.
    static bool isWindowSnapshot(const QImage& image);

    // Mirrored top to bottom.
    static QImage flippedImage(const QImage& image);
    // Mirrored on both axes: turned by half a turn.
    static QImage flipVertical(const QImage& image);

    // The colour laid over the picture's pixels, keeping each pixel's alpha.
    static QImage tintImageWithColor(const QImage& image, const QColor& colour);
    // The colour in the shape of the image's alpha, drawn at the primary
    // screen's pixel ratio (1 without a screen), with the image's point size.
    static QImage imageTintedWithColor(const QImage& image, const QColor& colour);

    // Template images are shapes meant to be drawn in a colour of the caller's
    // choosing; the mark travels with the image's text keys.
    static bool isTemplate(const QImage& image);
    static QImage withTemplateMark(const QImage& image, bool isTemplate);
    // For a template image, a copy in the colour that is no longer a template;
    // any other image unchanged.
    static QImage imageWithTint(const QImage& image, const QColor& colour);
    // The image in the colour, template or not.
    static QImage imageWithForcedTint(const QImage& image, const QColor& colour);
};
