#include "ImageCropping.h"

#include <algorithm>

QImage ImageCropping::squareCropped(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    if (image.isNull() || width == height)
        return image;
    const int side = std::min(width, height);
    QImage square = image.copy((width - side) / 2, (height - side) / 2, side, side);
    if (square.isNull())
        return image;
    square.setDevicePixelRatio(1.0);
    return square;
}
