/*
 * Rasterises, pixelates, mirrors and tints pictures, leaving the caller's image untouched. Most
 * tints run through one fill helper, whose composition mode decides how the colour meets the
 * existing pixels; imageTintedWithColor works the other way round, cutting the picture's shape out
 * of a canvas of colour. The template mark is stored in the image itself, and imageWithTint
 * recolours only images that carry it.
 */
#include "foundation/ui/images/ImageOperations.h"

#include "foundation/ui/images/ImageFilters.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

const QString kTemplateKey = QStringLiteral("kivra.template");

QSizeF pointSize(const QImage& image)
{
    return image.deviceIndependentSize();
}

// A premultiplied image to paint on (shared until painted), with the image's
// text keys, colour space and ratio.
QImage paintableCopy(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Fills the whole image with the colour in the composition mode.
QImage filled(const QImage& image, const QColor& colour, QPainter::CompositionMode mode)
{
    QImage result = paintableCopy(image);
    const qreal ratio = result.devicePixelRatio();
    // At ratio 1 the painter's units are pixels, matching result.rect(); the real ratio goes back
    // on after painting.
    result.setDevicePixelRatio(1);
    {
        // The block ends the painter before the image is changed again.
        QPainter painter(&result);
        painter.setCompositionMode(mode);
        painter.fillRect(result.rect(), colour);
    }
    result.setDevicePixelRatio(ratio);
    return result;
}

} // namespace

QImage ImageOperations::rasterizedBitmapRep(const QImage& image)
{
    if (image.isNull())
        return {};
    const QSizeF points = pointSize(image);
    if (!std::isfinite(points.width()) || !std::isfinite(points.height()) || points.width() < 1 ||
        points.height() < 1)
        return {};
    return paintableCopy(image);
}

QImage ImageOperations::rasterizedBitmapRep(const QList<QImage>& representations, const QSizeF& points)
{
    if (!std::isfinite(points.width()) || !std::isfinite(points.height()) || points.width() < 1 ||
        points.height() < 1)
        return {};
    const QImage* widest = nullptr;
    for (const QImage& representation : representations)
        if (representation.height() > 0 && (!widest || representation.width() > widest->width()))
            widest = &representation;
    const QSize target =
        widest ? widest->size() : QSize(int(std::ceil(points.width())), int(std::ceil(points.height())));
    QImage result(target, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    // A new QImage holds uninitialised pixels, and without a representation this fill is the whole
    // result.
    result.fill(Qt::transparent);
    if (widest) {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Source copies colour and alpha outright instead of blending them with the canvas.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(QPointF(0, 0), target), *widest, QRectF(widest->rect()));
    }
    // The width alone sets the ratio: 40 pixels for 20 points give 2.
    result.setDevicePixelRatio(target.width() / points.width());
    return result;
}

// A multiplier of 2 means a blur radius of 1 pixel and cells of 20 pixels. Both are in pixels, so
// the device pixel ratio does not change them.
QImage ImageOperations::pixelateImage(const QImage& image, double multiplier)
{
    if (image.isNull())
        return {};
    const QSizeF points = pointSize(image);
    if (!std::isfinite(points.width()) || !std::isfinite(points.height()) || points.width() < 1 ||
        points.height() < 1)
        return {};
    // Opaque captures stay RGB32: the same pixels, without a premultiplied copy.
    return ImageFilters::pixellated(ImageFilters::withFilterFormat(image), multiplier * 0.5, multiplier * 10);
}

bool ImageOperations::isWindowSnapshot(const QImage& image)
{
    if (image.isNull())
        return false;
    // Rows run from the top, so height - 1 is the bottom one. Formats without alpha read as opaque
    // and answer false.
    return qAlpha(image.pixel(0, image.height() - 1)) == 0;
}

QImage ImageOperations::flippedImage(const QImage& image)
{
    // The arguments are horizontal, then vertical.
    return image.mirrored(false, true);
}

QImage ImageOperations::flipVertical(const QImage& image)
{
    return image.mirrored(true, true);
}

QImage ImageOperations::tintImageWithColor(const QImage& image, const QColor& colour)
{
    if (image.isNull())
        return {};
    // SourceAtop blends by the colour's alpha: an opaque colour hides the picture's own colours, a
    // half-transparent one lets half of them through.
    return filled(image, colour, QPainter::CompositionMode_SourceAtop);
}

QImage ImageOperations::imageTintedWithColor(const QImage& image, const QColor& colour)
{
    if (image.isNull())
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal scale = screen ? screen->devicePixelRatio() : 1.0;
    const QSizeF points = pointSize(image);
    // The casts drop fractions: 15 points at a scale of 1.5 are 22.5, so 22 pixels. A side that
    // comes to 0 makes a null image, caught below.
    QImage result(int(points.width() * scale), int(points.height() * scale),
                  QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    result.fill(colour);
    {
        QPainter painter(&result);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // DestinationIn keeps the canvas colour and multiplies its alpha by the picture's, so the
        // picture's own colours play no part.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(QRectF(result.rect()), image, QRectF(image.rect()));
    }
    result.setDevicePixelRatio(scale);
    return result;
}

bool ImageOperations::isTemplate(const QImage& image)
{
    return image.text(kTemplateKey) == QStringLiteral("1");
}

QImage ImageOperations::withTemplateMark(const QImage& image, bool isTemplate)
{
    // The pixels are shared until setText() detaches the copy, so the caller's image keeps its own
    // mark.
    QImage copy = image;
    copy.setText(kTemplateKey, isTemplate ? QStringLiteral("1") : QString());
    return copy;
}

QImage ImageOperations::imageWithTint(const QImage& image, const QColor& colour)
{
    if (!isTemplate(image))
        return image;
    // SourceIn replaces the colours and scales the new colour by each pixel's alpha. The fill
    // keeps the text keys, so the mark has to be cleared here, or a later tint would recolour the
    // result.
    return withTemplateMark(filled(image, colour, QPainter::CompositionMode_SourceIn), false);
}

QImage ImageOperations::imageWithForcedTint(const QImage& image, const QColor& colour)
{
    // Marking a copy first gets it past the template test; the result comes back unmarked.
    return imageWithTint(withTemplateMark(image, true), colour);
}
