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
};

// Shorthand for ImageCropping::squareCropped.
inline QImage squareCropped(const QImage& image)
{
    return ImageCropping::squareCropped(image);
}
