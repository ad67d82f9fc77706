#pragma once

#include <QCursor>

// The shared resize and move cursors shown over the handles of graphics and of
// the crop rectangle. They are the toolkit's own shapes: diagonal, horizontal,
// vertical and move. Made on first use and kept; main thread.
class Cursors
{
public:
    static Cursors& sharedInstance();

    // Bottom-left and top-right corners.
    const QCursor& resizeTopRightBottomLeft();
    // Bottom-right and top-left corners.
    const QCursor& resizeTopLeftBottomRight();
    // Left and right edges.
    const QCursor& resizeLeftRight();
    // Top and bottom edges.
    const QCursor& resizeTopBottom();
    // Both ends of arrows, lines and highlighter bars.
    const QCursor& resize();
    // The body of a graphic.
    static QCursor openHand();

private:
    Cursors() = default;

    QCursor m_topRightBottomLeft{Qt::SizeBDiagCursor};
    QCursor m_topLeftBottomRight{Qt::SizeFDiagCursor};
    QCursor m_leftRight{Qt::SizeHorCursor};
    QCursor m_topBottom{Qt::SizeVerCursor};
    QCursor m_move{Qt::SizeAllCursor};
};
