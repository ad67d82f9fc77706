/*
 * Picks a row thumbnail's cursor from two facts, whether its upload is in progress and whether a
 * button is held, and passes mouse events on to the row. The held flag is shared by the
 * thumbnails, and each handler that may change the outcome works out the cursor again.
 */
#include "dropsui/list/VeskCellThumbnailImageView.h"

#include <QMouseEvent>

namespace {

// One for every row thumbnail: a button is held on one of them.
bool mouseHeld = false;

} // namespace

VeskCellThumbnailImageView::VeskCellThumbnailImageView(QWidget* parent) : VeskThumbnailImageView(parent)
{
    // Without tracking, move events would come only while a button is down, and the cursor would
    // not follow an upload that finishes under a resting hand.
    setMouseTracking(true);
    cursorUpdate();
}

bool VeskCellThumbnailImageView::isMouseHeld()
{
    return mouseHeld;
}

Qt::CursorShape VeskCellThumbnailImageView::currentCursorShape() const
{
    return cursor().shape();
}

void VeskCellThumbnailImageView::enterEvent(QEnterEvent* event)
{
    VeskThumbnailImageView::enterEvent(event);
    setToolTip(isInProgress() ? CompletingUploadTooltip : QString());
    cursorUpdate();
}

void VeskCellThumbnailImageView::leaveEvent(QEvent* event)
{
    VeskThumbnailImageView::leaveEvent(event);
    // The cursor is left as it is here; the next enter sets it afresh.
    mouseHeld = false;
}

void VeskCellThumbnailImageView::mousePressEvent(QMouseEvent* event)
{
    mouseHeld = true;
    cursorUpdate();
    // The row decides what a press starts (selection, a drag).
    event->ignore();
}

void VeskCellThumbnailImageView::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
    mouseHeld = false;
    cursorUpdate();
}

void VeskCellThumbnailImageView::mouseMoveEvent(QMouseEvent* event)
{
    cursorUpdate();
    event->ignore();
}

void VeskCellThumbnailImageView::cursorUpdate()
{
    if (isInProgress())
        setCursor(Qt::ArrowCursor);
    else
        setCursor(mouseHeld ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}
