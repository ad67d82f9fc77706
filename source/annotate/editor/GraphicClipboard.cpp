#include "GraphicClipboard.h"

#include "GraphicPasteboard.h"
#include "VeskPasteboardController.h"

void GraphicClipboard::copyGraphicsToClipboard(const QList<const Graphic*>& graphics)
{
    if (graphics.isEmpty())
        return;
    VeskPasteboardController::copyItemToClipboard(GraphicPasteboard::pasteboardItem(graphics));
}
