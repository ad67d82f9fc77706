#include "annotate/canvas/CanvasLayer.h"

#include <QPainter>

#include <cmath>

namespace {
// No picture past this size: a widget that large paints directly.
constexpr qint64 pictureBudgetBytes = 256ll << 20;
// A stale region in more pieces than this is painted as its bounding rectangle.
constexpr int mostPieces = 8;

QSize pixelSize(const QSize& size, qreal ratio)
{
    return QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
}
} // namespace

void CanvasLayer::invalidate(const QRect& area)
{
    if (!m_area.isEmpty())
        m_stale += area.intersected(m_area);
}

void CanvasLayer::invalidateAll()
{
    m_stale = QRegion(m_area);
}

void CanvasLayer::forget()
{
    m_picture = QImage();
    m_area = QRect();
    m_stale = QRegion();
}

void CanvasLayer::cover(const QRect& visible, qreal ratio)
{
    if (visible == m_area && ratio == m_ratio && !m_picture.isNull())
        return;
    QImage picture(pixelSize(visible.size(), ratio), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    QRegion stale(visible);
    // After a scroll the part seen before keeps its pixels.
    const QRect kept = ratio == m_ratio && !m_picture.isNull() ? visible.intersected(m_area) : QRect();
    if (!kept.isEmpty()) {
        picture.fill(Qt::transparent);
        QPainter copy(&picture);
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect from(((kept.topLeft() - m_area.topLeft()) * ratio), pixelSize(kept.size(), ratio));
        copy.drawImage(QPointF(kept.topLeft() - visible.topLeft()), m_picture, from);
        stale = stale.subtracted(kept) + m_stale.intersected(kept);
    }
    m_picture = std::move(picture);
    m_area = visible;
    m_ratio = ratio;
    m_stale = stale;
}

bool CanvasLayer::paint(QPainter& painter, const QRect& area, const QRect& visible, qreal ratio,
                        const Draw& draw)
{
    const QSize pixels = pixelSize(visible.size(), ratio);
    if (visible.isEmpty() || qint64(pixels.width()) * pixels.height() * 4 > pictureBudgetBytes) {
        forget();
        return false;
    }
    cover(visible, ratio);
    if (!m_stale.isEmpty()) {
        QPainter layer(&m_picture);
        layer.translate(-m_area.topLeft());
        const auto redraw = [&](const QRect& piece) {
            layer.save();
            layer.setClipRect(piece);
            layer.setCompositionMode(QPainter::CompositionMode_Source);
            layer.fillRect(piece, Qt::transparent);
            layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
            draw(layer, piece);
            layer.restore();
        };
        // Pieces that mostly fill their bounding rectangle (a graphic's old and
        // new place while it is dragged) are painted once, as that rectangle.
        qint64 staleArea = 0;
        for (const QRect& piece : m_stale)
            staleArea += qint64(piece.width()) * piece.height();
        const QRect bounding = m_stale.boundingRect();
        if (m_stale.rectCount() > mostPieces || qint64(bounding.width()) * bounding.height() <= 2 * staleArea)
            redraw(bounding);
        else
            for (const QRect& piece : m_stale)
                redraw(piece);
        m_stale = QRegion();
    }
    // A paint reaching past the part on screen (a grab of the whole widget)
    // is the caller's.
    if (!m_area.contains(area))
        return false;
    const QRect from((area.topLeft() - m_area.topLeft()) * ratio, pixelSize(area.size(), ratio));
    painter.drawImage(QRectF(area), m_picture, QRectF(from));
    return true;
}
