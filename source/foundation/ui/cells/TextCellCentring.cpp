/*
 * Halves the spare height: a 16-high line in a 30-high rectangle starts 7 down.
 */
#include "foundation/ui/cells/TextCellCentring.h"

QRectF TextCellCentring::centredRect(const QRectF& titleRect, qreal textHeight)
{
    return {titleRect.x(), titleRect.y() + (titleRect.height() - textHeight) / 2, titleRect.width(),
            textHeight};
}
