/*
 * Packs the graphics into a single pasteboard item; an empty list returns early, leaving the
 * clipboard's present content alone.
 */
#include "annotate/editor/GraphicClipboard.h"

#include "annotate/archive/GraphicPasteboard.h"
#include "upload/VeskPasteboardController.h"

void GraphicClipboard::copyGraphicsToClipboard(const QList<const Graphic*>& graphics)
{
    if (graphics.isEmpty())
        return;
    VeskPasteboardController::copyItemToClipboard(GraphicPasteboard::pasteboardItem(graphics));
}
