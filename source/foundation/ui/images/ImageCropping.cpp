/*
 * Cuts centred squares and scales pictures to fit a square, handing back the input when there is
 * nothing to do or an allocation fails.
 */
#include "foundation/ui/images/ImageCropping.h"

#include <algorithm>
#include <cmath>

QImage ImageCropping::squareCropped(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    if (image.isNull() || width == height)
        return image;
    const int side = std::min(width, height);
    // For 101×50 pixels the side is 50 and the origin (25, 0): the odd pixel of excess stays on
    // the right.
    QImage square = image.copy((width - side) / 2, (height - side) / 2, side, side);
    if (square.isNull())
        return image;
    square.setDevicePixelRatio(1.0);
    return square;
}

QImage ImageCropping::resizedToFit(const QImage& image, qreal side)
{
    if (image.isNull())
        return image;
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    // 200×100 pixels at ratio 2 count as 100×50 points; a side of 50 then gives 50×25 pixels.
    const QSize size = fittedSize(QSizeF(image.width() / ratio, image.height() / ratio), side);
    if (size.isEmpty())
        return image;
    // The size already keeps the proportions, give or take rounding, so the aspect ratio need not
    // be applied again.
    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGBA8888);
    if (scaled.isNull())
        return image;
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

QSize ImageCropping::fittedSize(const QSizeF& points, qreal side)
{
    const qreal width = points.width();
    const qreal height = points.height();
    if (!std::isfinite(side) || side <= 0 || !std::isfinite(width) || !std::isfinite(height) || width <= 0 ||
        height <= 0)
        return {};
    const qreal scale = std::min(side / height, side / width);
    // std::round rounds halves away from zero.
    return QSize(std::max(1, int(std::round(width * scale))), std::max(1, int(std::round(height * scale))));
}
