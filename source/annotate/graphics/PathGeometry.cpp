/*
 * Answers hit questions for paths by widening them into bands and testing filled paths against
 * rectangles. The rectangle test settles the clear cases by bounding boxes, then shrinks the
 * shared area to one pixel, fills the path into it and checks whether the pixel was painted.
 */
#include "annotate/graphics/PathGeometry.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>

QPainterPath PathGeometry::hitTestPath(const QPainterPath& path, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10.0);
    return stroker.createStroke(path);
}

namespace {

// Fills the path, mapped from `source` onto the one pixel of the image.
void fillPathIntoRect(const QPainterPath& path, QImage& pixel, const QRectF& source)
{
    QPainter painter(&pixel);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setClipRect(QRectF(0, 0, 1, 1));
    // The translation acts on the path first, then the scale: with a source starting at x 10 and
    // 40 wide, x 30 lands at (30 - 10) / 40 = 0.5. The source must have a positive width and
    // height.
    painter.scale(1.0 / source.width(), 1.0 / source.height());
    painter.translate(-source.x(), -source.y());
    painter.fillPath(path, Qt::white);
}

} // namespace

bool PathGeometry::pathIntersectsRect(const QPainterPath& path, const QRectF& rect)
{
    const QRectF bounds = path.boundingRect();
    const QRectF overlap = rect.normalized().intersected(bounds);
    // Written as negated comparisons so that a NaN side also counts as no overlap.
    if (!(overlap.width() > 0.0) || !(overlap.height() > 0.0))
        return false;
    if (overlap == bounds)
        return true;
    static QImage pixel(1, 1, QImage::Format_Alpha8);
    // The image is kept between calls, so the previous answer has to be wiped first.
    pixel.fill(0);
    fillPathIntoRect(path, pixel, overlap);
    return qAlpha(pixel.pixel(0, 0)) != 0;
}

bool PathGeometry::pointInRect(const QPointF& point, const QRectF& rect)
{
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}
