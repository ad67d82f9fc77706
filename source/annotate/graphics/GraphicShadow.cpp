/*
 * Builds a blurred, tinted silhouette of a drawing step and paints it beneath the step.
 * makeShadow() renders the silhouette into a Layer in device space, and drawShadow() blends it at
 * the offset. The cached paint() first looks for an exact match, then lets moveCached() shift the
 * old shadow, and only then builds a new one. The step itself runs on the painter in every case,
 * so a missing shadow never suppresses the graphic.
 */
#include "annotate/graphics/GraphicShadow.h"

#include "foundation/ui/images/ImageFilters.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {
struct Layer
{
    QImage shadow;
    QPoint topLeft;
    // Whether the device's edges cut the area.
    bool clipped = false;
};

Layer makeShadow(QPainter& painter, const QRectF& bounds, double deviceBlur, const QColor& color,
                 const std::function<void(QPainter&)>& draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The blur below uses a standard deviation of half deviceBlur, so this leaves more than four
    // deviations on each side: a blur of 5 gives a deviation of 2.5 and a margin of 12.
    const double margin = std::ceil(2.0 * deviceBlur) + 2.0;
    // The area in the painter's logical device coordinates, grown for the blur.
    const QRectF whole =
        painter.combinedTransform().mapRect(bounds).adjusted(-margin, -margin, margin, margin);
    QRectF area = whole;
    if (painter.device()) {
        const QRectF deviceArea(0, 0, painter.device()->width(), painter.device()->height());
        // The device is grown by the margin as well, because coverage just beyond its edge still
        // blurs into view.
        area = area.intersected(deviceArea.adjusted(-margin, -margin, margin, margin));
    }
    const QRect pixels = area.toAlignedRect();
    // An empty area, a layer of 64 million pixels or more, or a fully transparent colour yields an
    // empty Layer, which drawShadow() skips. The cache then holds a null image, so the next paint
    // tries again.
    if (!pixels.isEmpty() && static_cast<qint64>(pixels.width()) * pixels.height() * ratio * ratio < 64.0e6 &&
        color.alpha() > 0) {
        QImage layer(QSize(static_cast<int>(std::ceil(pixels.width() * ratio)),
                           static_cast<int>(std::ceil(pixels.height() * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        {
            QPainter offscreen(&layer);
            offscreen.setRenderHints(painter.renderHints());
            offscreen.translate(-pixels.topLeft());
            // Combined in front of the translation: points go through the painter's transform
            // first and are then shifted so that the area's corner falls on the layer's origin.
            offscreen.setTransform(painter.combinedTransform(), true);
            draw(offscreen);
            // SourceIn keeps the layer's alpha as a mask and replaces its colours, so a
            // half-covered edge pixel gets the shadow colour at half strength.
            offscreen.setCompositionMode(QPainter::CompositionMode_SourceIn);
            offscreen.resetTransform();
            offscreen.fillRect(QRectF(0, 0, pixels.width(), pixels.height()), color);
        }
        // A shadow's blur is about twice the Gaussian's standard deviation.
        QImage shadow = ImageFilters::gaussianBlurred(layer, deviceBlur * ratio / 2.0);
        shadow.setDevicePixelRatio(ratio);
        return {shadow, pixels.topLeft(), area != whole};
    }
    return {};
}

void drawShadow(QPainter& painter, const Layer& layer, const QPointF& deviceOffset)
{
    if (layer.shadow.isNull())
        return;
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(layer.topLeft) + deviceOffset, layer.shadow);
    painter.restore();
}
} // namespace

void GraphicShadow::paint(QPainter& painter, const QRectF& bounds, const QPointF& deviceOffset,
                          double deviceBlur, const QColor& color, const std::function<void(QPainter&)>& draw)
{
    drawShadow(painter, makeShadow(painter, bounds, deviceBlur, color, draw), deviceOffset);
    draw(painter);
}

bool GraphicShadow::moveCached(Cache& cache, const QPainter& painter, const QRectF& bounds, double deviceBlur,
                               const QColor& color, const QPainterPath& path, double lineWidth)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform transform = painter.combinedTransform();
    const QTransform& before = cache.transform;
    // Only the translation may differ: scale, rotation and shear must match exactly, and
    // projective transforms are refused because a move would change the shape. A clipped shadow
    // lacks the pixels beyond the edge, which a move could bring into view.
    const bool sameLook = !cache.shadow.isNull() && !cache.clipped && cache.ratio == ratio &&
                          cache.blur == deviceBlur && cache.color == color && cache.lineWidth == lineWidth &&
                          cache.bounds.size() == bounds.size() && transform.m11() == before.m11() &&
                          transform.m12() == before.m12() && transform.m21() == before.m21() &&
                          transform.m22() == before.m22() && !(transform.type() == QTransform::TxProject) &&
                          !(before.type() == QTransform::TxProject);
    if (!sameLook)
        return false;
    // Moved by whole device pixels with the same outline: the blurred pixels
    // are the same, at another place.
    const QPointF shift = transform.map(bounds.topLeft()) - before.map(cache.bounds.topLeft());
    // At a scale of 2, bounds moved by 3 units shift the shadow by 6, which is accepted; moved by
    // 0.2 they shift it by 0.4, which needs a new blur.
    const QPoint pixels = shift.toPoint();
    constexpr double tolerance = 1e-3;
    if (std::abs(shift.x() - pixels.x()) > tolerance || std::abs(shift.y() - pixels.y()) > tolerance)
        return false;
    if (!(cache.path.translated(bounds.topLeft() - cache.bounds.topLeft()) == path))
        return false;
    // Updated only after all the checks, since `before` refers to cache.transform and the path
    // comparison needs the old bounds.
    cache.path = path;
    cache.transform = transform;
    cache.bounds = bounds;
    cache.device = painter.device() ? QSize(painter.device()->width(), painter.device()->height()) : QSize();
    cache.topLeft += pixels;
    return true;
}

void GraphicShadow::paint(QPainter& painter, const QRectF& bounds, const QPointF& deviceOffset,
                          double deviceBlur, const QColor& color, const std::function<void(QPainter&)>& draw,
                          Cache& cache, const QPainterPath& path, double lineWidth)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize device =
        painter.device() ? QSize(painter.device()->width(), painter.device()->height()) : QSize();
    const QTransform transform = painter.combinedTransform();
    // The offset is left out on purpose of reuse: it is applied when the shadow is drawn, so a new
    // offset needs no new blur.
    const bool same = !cache.shadow.isNull() && cache.ratio == ratio && cache.device == device &&
                      cache.transform == transform && cache.bounds == bounds && cache.blur == deviceBlur &&
                      cache.color == color && cache.lineWidth == lineWidth && cache.path == path;
    if (!same && !moveCached(cache, painter, bounds, deviceBlur, color, path, lineWidth)) {
        const Layer layer = makeShadow(painter, bounds, deviceBlur, color, draw);
        cache = Cache{path,  lineWidth, transform, bounds,       deviceOffset,  deviceBlur,
                      color, ratio,     device,    layer.shadow, layer.topLeft, layer.clipped};
    }
    drawShadow(painter, Layer{cache.shadow, cache.topLeft}, deviceOffset);
    draw(painter);
}
