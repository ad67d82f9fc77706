/*
 * Paints a drop shadow and then the drawing itself. makeShadow runs the drawing step off screen,
 * turns its coverage into the shadow colour and blurs it; drawShadow places the result at the
 * offset. One form of paint builds the shadow on each call, while the other reuses the cached one
 * until something it depends on changes. In both, the drawing step also runs on the real painter,
 * last, so that it covers its shadow.
 */
#include "GraphicShadow.h"

#include "ImageFilters.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {
// A blurred shadow and the place of its top left corner in device coordinates, before the offset.
// A null image means there is nothing to paint.
struct Layer
{
    QImage shadow;
    QPoint topLeft;
};

Layer makeShadow(QPainter& painter, const QRectF& bounds, double deviceBlur, const QColor& color,
                 const std::function<void(QPainter&)>& draw)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Room for the blur to fade out on each side: a blur of 5 gives 12.
    const double margin = std::ceil(2.0 * deviceBlur) + 2.0;
    // The area in the painter's logical device coordinates, grown for the blur.
    QRectF area = painter.combinedTransform().mapRect(bounds).adjusted(-margin, -margin, margin, margin);
    if (painter.device()) {
        const QRectF deviceArea(0, 0, painter.device()->width(), painter.device()->height());
        // Limits the layer to the device plus the margin, so a hugely magnified graphic doesn't
        // need a layer of its full size.
        area = area.intersected(deviceArea.adjusted(-margin, -margin, margin, margin));
    }
    const QRect pixels = area.toAlignedRect();
    // No shadow is made for an empty area, a fully transparent colour or a layer of 64 million
    // physical pixels or more. At a ratio of 2, 4000 by 4000 reaches that limit exactly and is
    // skipped. The cast keeps the product from overflowing an int.
    if (!pixels.isEmpty() && static_cast<qint64>(pixels.width()) * pixels.height() * ratio * ratio < 64.0e6 &&
        color.alpha() > 0) {
        QImage layer(QSize(static_cast<int>(std::ceil(pixels.width() * ratio)),
                           static_cast<int>(std::ceil(pixels.height() * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        {
            // The inner block ends this painter before the layer is read for the blur.
            QPainter offscreen(&layer);
            offscreen.setRenderHints(painter.renderHints());
            offscreen.translate(-pixels.topLeft());
            // Combined with the translation: a point first goes through the painter's own
            // transform and is then moved so that the area's corner lands on the layer's origin.
            offscreen.setTransform(painter.combinedTransform(), true);
            draw(offscreen);
            // SourceIn keeps the fill only where the step has painted, in proportion to its
            // coverage, so the drawing's own colours disappear.
            offscreen.setCompositionMode(QPainter::CompositionMode_SourceIn);
            offscreen.resetTransform();
            offscreen.fillRect(QRectF(0, 0, pixels.width(), pixels.height()), color);
        }
        // A shadow's blur is about twice the Gaussian's standard deviation.
        QImage shadow = ImageFilters::gaussianBlurred(layer, deviceBlur * ratio / 2.0);
        shadow.setDevicePixelRatio(ratio);
        return {shadow, pixels.topLeft()};
    }
    return {};
}

void drawShadow(QPainter& painter, const Layer& layer, const QPointF& deviceOffset)
{
    if (layer.shadow.isNull())
        return;
    painter.save();
    // Position and offset are already in device coordinates; with the transform left on, the
    // shadow would be scaled or rotated a second time.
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

void GraphicShadow::paint(QPainter& painter, const QRectF& bounds, const QPointF& deviceOffset,
                          double deviceBlur, const QColor& color, const std::function<void(QPainter&)>& draw,
                          Cache& cache, const QPainterPath& path, double lineWidth)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize device =
        painter.device() ? QSize(painter.device()->width(), painter.device()->height()) : QSize();
    const QTransform transform = painter.combinedTransform();
    // The drawing step can't be compared, so the path and line width stand in for it. The offset
    // is left out of the comparison because the layer doesn't depend on it: a shadow that only
    // moves is reused.
    const bool same = !cache.shadow.isNull() && cache.ratio == ratio && cache.device == device &&
                      cache.transform == transform && cache.bounds == bounds && cache.blur == deviceBlur &&
                      cache.color == color && cache.lineWidth == lineWidth && cache.path == path;
    if (!same) {
        const Layer layer = makeShadow(painter, bounds, deviceBlur, color, draw);
        cache = Cache{path,  lineWidth, transform, bounds,       deviceOffset, deviceBlur,
                      color, ratio,     device,    layer.shadow, layer.topLeft};
    }
    drawShadow(painter, Layer{cache.shadow, cache.topLeft}, deviceOffset);
    draw(painter);
}
