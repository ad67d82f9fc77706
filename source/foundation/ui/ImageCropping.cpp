/*
 * Crops and scales pictures, giving results at a device pixel ratio of 1 and handing back the
 * input unchanged when there is nothing to do or a step fails.
 */
#include "ImageCropping.h"

#include <algorithm>
#include <cmath>

QImage ImageCropping::squareCropped(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    if (image.isNull() || width == height)
        return image;
    const int side = std::min(width, height);
    // An image of 101 by 50 is cut at x = 25, since (101 - 50) / 2 drops the half, and y = 0.
    QImage square = image.copy((width - side) / 2, (height - side) / 2, side, side);
    if (square.isNull())
        return image;
    square.setDevicePixelRatio(1.0);
    return square;
}

QImage ImageCropping::resizedToFit(const QImage& image, qreal side)
{
    if (image.isNull() || !std::isfinite(side) || side <= 0)
        return image;
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const qreal width = image.width() / ratio;
    const qreal height = image.height() / ratio;
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return image;
    // The smaller factor keeps both sides within the limit: 400 by 200 pixels at ratio 2 count as
    // 200 by 100, so a side of 50 gives 0.25 and a result of 50 by 25. Smaller images are enlarged
    // in the same way.
    const qreal scale = std::min(side / height, side / width);
    // std::round rounds halves away from zero.
    const int newWidth = std::max(1, int(std::round(width * scale)));
    // A very thin image could round to 0, which would make the scaled image null.
    const int newHeight = std::max(1, int(std::round(height * scale)));
    QImage scaled = image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGBA8888);
    if (scaled.isNull())
        return image;
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}
