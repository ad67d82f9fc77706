#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include <functional>

class QPainter;

// A picture of what a widget paints below its topmost marks, kept between paints
// for the part of the widget on screen: a paint blends the kept pixels, and only
// what was invalidated, or came into view, is painted again (with the painter
// clipped to it). The owner invalidates the areas whose contents changed; a
// change of the device pixel ratio, or forget(), starts over. Coordinates are
// the widget's logical pixels.
class CanvasLayer
{
public:
    // Paints `area` (widget coordinates) on a painter already clipped to it.
    using Draw = std::function<void(QPainter&, const QRect& area)>;

    void invalidate(const QRect& area);
    void invalidateAll();
    // Frees the picture; the next paint makes it again.
    void forget();
    // Brings the picture up to date for `visible`, painting the stale parts with
    // `draw`, and blends its part inside `area` on `painter` (widget coordinates,
    // no transform). False when nothing is kept (nothing visible, or too large)
    // or `area` reaches past `visible`: the caller then paints directly.
    bool paint(QPainter& painter, const QRect& area, const QRect& visible, qreal ratio, const Draw& draw);

    // The kept picture and the widget area it covers (empty when none).
    const QImage& picture() const { return m_picture; }
    QRect coveredArea() const { return m_area; }

private:
    void cover(const QRect& visible, qreal ratio);

    QImage m_picture;
    QRect m_area;
    qreal m_ratio = 0;
    QRegion m_stale;
};
