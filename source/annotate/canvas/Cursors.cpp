/*
 * Gives out references to cursors held by one instance built on the first sharedInstance() call;
 * only openHand() needs no instance and makes a new cursor each time.
 */
#include "annotate/canvas/Cursors.h"

Cursors& Cursors::sharedInstance()
{
    static Cursors instance;
    return instance;
}

const QCursor& Cursors::resizeTopRightBottomLeft()
{
    return m_topRightBottomLeft;
}
const QCursor& Cursors::resizeTopLeftBottomRight()
{
    return m_topLeftBottomRight;
}
const QCursor& Cursors::resizeLeftRight()
{
    return m_leftRight;
}
const QCursor& Cursors::resizeTopBottom()
{
    return m_topBottom;
}
const QCursor& Cursors::resize()
{
    return m_move;
}
QCursor Cursors::openHand()
{
    return QCursor(Qt::OpenHandCursor);
}
