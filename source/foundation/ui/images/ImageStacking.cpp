/*
 * Paints two images onto a new transparent canvas, either laying one over the lower part of the
 * other or stacking them with an overlap. Both public methods take their canvas size and colour
 * space from the first image, which must not be null, and draw the second one last so that it
 * covers the first. Each painter lives in an inner block, so painting has ended before the canvas
 * is returned.
 */
#include "foundation/ui/images/ImageStacking.h"

#include "platform/Log.h"

#include <QColorSpace>
#include <QPainter>

namespace {

// Gives a null image for a side of zero or less as well as for a failed allocation, so callers
// test isNull once.
QImage canvas(int width, int height, const QImage& like)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    // A new QImage holds uninitialised pixels, which would show wherever neither image is drawn.
    result.fill(Qt::transparent);
    result.setColorSpace(like.colorSpace());
    return result;
}

// The source rectangle is in raw pixels, so the whole image fills the target whatever its pixel
// ratio. A null image is skipped.
void drawInto(QPainter& painter, const QImage& image, const QRectF& target)
{
    if (!image.isNull())
        painter.drawImage(target, image, QRectF(image.rect()));
}

} // namespace

QImage ImageStacking::drawWithCrop(const QImage& base, const QImage& overlay, int offset)
{
    if (base.isNull()) {
        Log::info(QStringLiteral("[drawWithCrop] cgImage failed"));
        return {};
    }
    const int width = int(base.deviceIndependentSize().width());
    const int height = int(base.deviceIndependentSize().height());
    QImage result = canvas(width, height, base);
    if (result.isNull()) {
        Log::info(QStringLiteral("[drawWithCrop] context failed"));
        return {};
    }
    const int overlayHeight = int(overlay.deviceIndependentSize().height());
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawInto(painter, base, QRectF(0, 0, width, height));
        // With a base 100 high, an offset of 30 and an overlay 50 high, the overlay starts at 70
        // and the canvas cuts off its last 20 rows.
        drawInto(painter, overlay, QRectF(0, height - offset, width, overlayHeight));
    }
    return result;
}

QImage ImageStacking::draw(const QImage& top, const QImage& bottom, int offset)
{
    if (top.isNull()) {
        Log::info(QStringLiteral("[draw] cgImage failed"));
        return {};
    }
    const qreal scale = top.devicePixelRatio();
    const QSizeF topPoints = top.deviceIndependentSize();
    const QSizeF bottomPoints = bottom.deviceIndependentSize();
    const int topWidth = int(topPoints.width());
    const int topHeight = int(topPoints.height());
    const int bottomHeight = int(bottomPoints.height());
    const int total = int(topPoints.height() + bottomPoints.height());
    // At scale 1, heights 100 and 80 with offset 20 give a canvas of 160: the top image covers 0
    // to 100, the bottom one 80 to 160.
    const int canvasHeight = int(scale * total - scale * offset);
    QImage result = canvas(int(scale * topWidth), canvasHeight, top);
    if (result.isNull()) {
        Log::info(QStringLiteral("[draw] context failed"));
        return {};
    }
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Measured from the canvas's bottom edge: the top image's lower edge
        // sits s × (bottom height − offset) above it, the bottom image on it.
        const qreal topLower = scale * bottomHeight - scale * offset;
        drawInto(painter, top,
                 QRectF(0, canvasHeight - topLower - scale * topHeight, scale * topWidth, scale * topHeight));
        drawInto(painter, bottom,
                 QRectF(0, canvasHeight - scale * bottomHeight, scale * topWidth, scale * bottomHeight));
    }
    return result;
}
