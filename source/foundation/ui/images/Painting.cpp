#include "foundation/ui/images/Painting.h"

#include "foundation/ui/images/ImageFilters.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

void Painting::strokeInside(QPainter& painter, const QPainterPath& path, const QPen& pen,
                            const QRectF& within)
{
    const float width = float(pen.widthF());
    painter.save();
    QPen doubled = pen;
    doubled.setWidthF(2.0 * double(width));
    painter.setPen(doubled);
    painter.setBrush(Qt::NoBrush);
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    if (within.width() > 0 && within.height() > 0)
        painter.setClipRect(within, Qt::IntersectClip);
    // The outer half of the doubled line falls outside the clip.
    painter.drawPath(path);
    painter.restore();
}

qreal Painting::contextScaleFactor(const QPainter& painter)
{
    // The combined transformation already holds the device's pixel ratio.
    return painter.combinedTransform().m11();
}

void Painting::drawTemplateImage(QPainter& painter, const QImage& image, const QRectF& rect, int state)
{
    if (image.isNull() || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF source(image.rect());

    // The highlight: the shape in white, one point lower, under the image.
    QImage white = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter whitePainter(&white);
        whitePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        whitePainter.fillRect(white.rect(), Qt::white);
    }
    painter.setOpacity(0.6);
    painter.drawImage(rect.translated(0, 1), white, source);
    painter.drawImage(rect, image, source);
    painter.setOpacity(1.0);

    // The face: a gradient and the inner shadow, cut to the shape, made at the
    // device's pixel size.
    const qreal scale = contextScaleFactor(painter);
    const QSize pixels(std::max(1, int(std::ceil(rect.width() * scale))),
                       std::max(1, int(std::ceil(rect.height() * scale))));
    QImage face(pixels, QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::transparent);
    {
        QPainter facePainter(&face);
        facePainter.setRenderHint(QPainter::SmoothPixmapTransform);
        QLinearGradient gradient(0, pixels.height(), 0, 0);
        if (state == 1) {
            gradient.setColorAt(0, QColor(0, 0, 255));
            gradient.setColorAt(1, QColor(0, 0, 255));
        } else {
            gradient.setColorAt(0, QColor::fromRgbF(0.5, 0.5, 0.5));
            gradient.setColorAt(1, QColor::fromRgbF(0.25, 0.25, 0.25));
        }
        facePainter.fillRect(face.rect(), gradient);

        // The inverse of the shape casts a black shadow, one point down and
        // blurred by one point, onto the face.
        QImage inverse(pixels, QImage::Format_ARGB32_Premultiplied);
        inverse.fill(Qt::black);
        {
            QPainter inversePainter(&inverse);
            inversePainter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            inversePainter.drawImage(QRectF(inverse.rect()), image, source);
        }
        const QImage shadow = ImageFilters::gaussianBlurred(inverse, scale);
        facePainter.drawImage(QPointF(0, scale), shadow);

        facePainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        facePainter.drawImage(QRectF(face.rect()), image, source);
    }
    painter.drawImage(rect, face, QRectF(face.rect()));
    painter.restore();
}
