/*
 * Draws a rectangle of the host window's pixelated image and handles its corner dragging, hit
 * testing and selection frame. Handle changes reach handlesDidChange(), which refreshes m_rect,
 * and painting and hit tests read that rectangle rather than the handles. For painting,
 * sourceRect() picks the matching part of the pixelated image and drawImageRect() converts it from
 * y-up points to top-down pixel rows.
 */
#include "annotate/graphics/Pixelate.h"

#include "annotate/canvas/AnnotationWindow.h"
#include "annotate/graphics/CornerHandles.h"
#include "annotate/graphics/PathGeometry.h"

#include <QImage>
#include <QPainter>

std::optional<QCursor> Pixelate::cursorForHandle(int handle) const
{
    return CornerHandles::cursor(handle);
}

int Pixelate::resizeByMovingHandle(int handle, const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(location);
    return CornerHandles::resize(*this, handle, delta);
}

void Pixelate::translateWithDelta(const QPointF& delta, const QPointF& location)
{
    Q_UNUSED(location);
    CornerHandles::translate(*this, delta);
}

QRectF Pixelate::drawingBounds() const
{
    const double margin = 7.0 + 0.5 * nearestSizeStep(size());
    return m_rect.adjusted(-margin, -margin, margin, margin);
}

QRectF Pixelate::sourceRect(bool isBeingEdited) const
{
    const AnnotationWindow* host = annotationWindow();
    if (isBeingEdited || !host || !host->hasContentViewController())
        return m_rect;
    // The image sits centred in the view, so half the size difference is taken off: with a view
    // 1000 wide and an image 800 wide, x 150 in the view reads x 50 of the image.
    const QSizeF view = host->imageViewSize();
    const QSizeF image = host->pixelatedImage().deviceIndependentSize();
    return QRectF(m_rect.x() - (view.width() - image.width()) / 2.0,
                  m_rect.y() - (view.height() - image.height()) / 2.0, m_rect.width(), m_rect.height());
}

void Pixelate::drawImageRect(QPainter& painter, const QImage& image, const QRectF& source,
                             const QRectF& target)
{
    if (image.isNull() || target.isEmpty())
        return;
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    // Example: in an image 100 points high at ratio 2, a source at y 10 with height 20 starts at
    // pixel row (100 - 10 - 20) * 2 = 140.
    const QSizeF points = image.deviceIndependentSize();
    // Image rows run top down: a y-up source is measured from the image's bottom.
    const QRectF pixels(source.x() * ratio, (points.height() - source.y() - source.height()) * ratio,
                        source.width() * ratio, source.height() * ratio);
    painter.save();
    // Turn the image upright inside the target: its first row goes to the top.
    painter.translate(0.0, target.top() + target.bottom());
    // Together with the shift, y becomes top + bottom - y, which maps the target onto itself with
    // its rows reversed.
    painter.scale(1.0, -1.0);
    painter.drawImage(target, image, pixels);
    painter.restore();
}

void Pixelate::drawContents(QPainter& painter, QWidget* view, bool isBeingCreated, bool isBeingEdited) const
{
    Q_UNUSED(view);
    Q_UNUSED(isBeingCreated);
    const AnnotationWindow* host = annotationWindow();
    const QImage pixelated = host ? host->pixelatedImage() : QImage();
    if (pixelated.isNull())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    drawImageRect(painter, pixelated, sourceRect(isBeingEdited), m_rect);
    painter.restore();
}

void Pixelate::drawSelection(QPainter& painter, QWidget* view) const
{
    Q_UNUSED(view);
    painter.save();
    painter.setPen(QPen(QColor::fromRgbF(25.0f / 255.0f, 128.0f / 255.0f, 239.0f / 255.0f, 1.0f), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_rect.translated(0.5, 0.5));
    painter.restore();
}

bool Pixelate::isContentsUnderPoint(const QPointF& point) const
{
    return PathGeometry::pointInRect(point, m_rect);
}

bool Pixelate::isContentsInRect(const QRectF& rect) const
{
    // Rectangles that merely share an edge do not count as overlapping.
    const QRectF overlap = rect.normalized().intersected(m_rect.normalized());
    return overlap.width() > 0.0 && overlap.height() > 0.0;
}

bool Pixelate::didGetCreated() const
{
    return CornerHandles::keptArea(m_rect) > 15.0;
}

void Pixelate::handlesDidChange()
{
    m_rect = CornerHandles::rect(handles());
}
