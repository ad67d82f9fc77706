/*
 * Leaves enabled titles to ButtonCell and draws disabled ones with an explicitly chosen palette
 * colour.
 */
#include "foundation/ui/cells/VeskViewerButtonCell.h"

#include <QAbstractButton>
#include <QPainter>

void VeskViewerButtonCell::drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                                     const QAbstractButton& button)
{
    if (button.isEnabled()) {
        ButtonCell::drawTitle(painter, title, frame, button);
        return;
    }
    // The Active group is named outright because a disabled widget's palette otherwise resolves to
    // its Disabled group.
    drawCentredTitle(painter, title, frame, button,
                     button.palette().color(QPalette::Active, QPalette::ButtonText));
}
