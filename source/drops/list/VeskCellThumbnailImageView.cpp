/*
 * A thumbnail view that keeps the arrow cursor and hands its enter, leave and mouse events to the
 * base class unchanged.
 */
#include "VeskCellThumbnailImageView.h"

VeskCellThumbnailImageView::VeskCellThumbnailImageView(QWidget* parent) : VeskThumbnailImageView(parent) {}
// The handlers below record no button state, so the answer is false even between a press and its
// release.
bool VeskCellThumbnailImageView::isMouseHeld()
{
    return false;
}
Qt::CursorShape VeskCellThumbnailImageView::currentCursorShape() const
{
    return Qt::ArrowCursor;
}
void VeskCellThumbnailImageView::enterEvent(QEnterEvent* event)
{
    VeskThumbnailImageView::enterEvent(event);
}
void VeskCellThumbnailImageView::leaveEvent(QEvent* event)
{
    VeskThumbnailImageView::leaveEvent(event);
}
void VeskCellThumbnailImageView::mousePressEvent(QMouseEvent* event)
{
    VeskThumbnailImageView::mousePressEvent(event);
}
void VeskCellThumbnailImageView::mouseReleaseEvent(QMouseEvent* event)
{
    VeskThumbnailImageView::mouseReleaseEvent(event);
}
void VeskCellThumbnailImageView::mouseMoveEvent(QMouseEvent* event)
{
    VeskThumbnailImageView::mouseMoveEvent(event);
}
void VeskCellThumbnailImageView::cursorUpdate() {}
