/*
 * Flattens a picture that has an alpha channel onto white, then encodes it as JPEG into memory.
 */
#include "platform/desktop/UploadJpeg.h"

#include <QBuffer>
#include <QPainter>

QByteArray UploadJpeg::encode(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage opaque = image;
    if (opaque.hasAlphaChannel()) {
        // JPEG has no transparency: lay the image on white.
        QImage flat(opaque.size(), QImage::Format_RGB32);
        // With the ratio set, the painter counts in logical units: an image 200 pixels wide at
        // ratio 2 is drawn 100 units wide and still fills all 200 pixels.
        flat.setDevicePixelRatio(opaque.devicePixelRatio());
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(QRectF(QPointF(0, 0), opaque.deviceIndependentSize()), opaque);
        painter.end();
        opaque = flat;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!opaque.save(&buffer, "JPEG"))
        return {};
    return bytes;
}
