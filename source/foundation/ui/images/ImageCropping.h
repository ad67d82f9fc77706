#pragma once

#include <QImage>

// Crops that keep the middle of a picture.
class ImageCropping
{
public:
    // The centred square whose side is the shorter of the image's width and
    // height, its origin at half the excess in each direction (whole pixels,
    // rounded down), at a device pixel ratio of 1 so its size in points equals
    // the side. The image itself when it is already square, null, or cannot be
    // cropped.
    static QImage squareCropped(const QImage& image);

    // The image scaled, up or down, to fit a square of `side` points: each
    // side times the smaller of side/height and side/width, rounded half away
    // from zero and at least 1, as a 32-bit RGBA bitmap at a device pixel
    // ratio of 1, drawn with smooth filtering. The image itself when the side
    // or the image's size in points is not finite and above 0.
    static QImage resizedToFit(const QImage& image, qreal side);
    // The pixel size resizedToFit gives an image of `points`; empty when it
    // would leave the image as it is.
    static QSize fittedSize(const QSizeF& points, qreal side);
};

// Shorthand for ImageCropping::squareCropped.
inline QImage squareCropped(const QImage& image)
{
    return ImageCropping::squareCropped(image);
}

// Shorthand for ImageCropping::resizedToFit.
inline QImage resizedToFit(const QImage& image, qreal side)
{
    return ImageCropping::resizedToFit(image, side);
}
