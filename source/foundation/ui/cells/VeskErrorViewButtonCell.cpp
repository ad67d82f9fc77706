/*
 * Strokes a thin outline, then hands the rest of the interior to ButtonCell; the title is drawn
 * here in white with the font built once in the constructor.
 */
#include "foundation/ui/cells/VeskErrorViewButtonCell.h"

#include "foundation/ui/style/VeskFonts.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QPainter>
#include <QPainterPath>

VeskErrorViewButtonCell::VeskErrorViewButtonCell()
    : m_font(VeskFonts::fontNamed(Zovodazarize::defaultBoldFontName(), 12))
{
}

void VeskErrorViewButtonCell::drawInterior(QPainter& painter, const QRectF& frame,
                                           const QAbstractButton& button)
{
    QPainterPath outline;
    // Half a point of inset keeps the one-point pen wholly inside the frame: its centre line runs
    // 0.5 from the edge, so the stroke covers the outermost point and no more.
    outline.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.strokePath(outline, QPen(Zovodazarize::darkBackgroundColor(), 1));
    ButtonCell::drawInterior(painter, frame.translated(0, -1), button);
}

void VeskErrorViewButtonCell::drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                                        const QAbstractButton&)
{
    // Light content, as on a dark background.
    painter.save();
    painter.setFont(m_font);
    painter.setPen(Qt::white);
    painter.drawText(frame, Qt::AlignCenter, title);
    painter.restore();
}
