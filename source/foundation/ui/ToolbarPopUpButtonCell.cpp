/*
 * Paints the face straight from the palette, treating a non-zero state and highlighting alike.
 */
#include "ToolbarPopUpButtonCell.h"

#include <QPainter>
#include <QPalette>

void ToolbarPopUpButtonCell::draw(QPainter& painter, const QRect& frame, const QString& title,
                                  const QPalette& palette, bool highlighted) const
{
    if (m_state != 0 || highlighted)
        painter.fillRect(frame, palette.color(QPalette::Highlight));
    // The text colour follows the same condition as the fill, so the title keeps its contrast; the
    // pen stays changed on the caller's painter.
    painter.setPen(
        palette.color(m_state != 0 || highlighted ? QPalette::HighlightedText : QPalette::ButtonText));
    painter.drawText(frame, Qt::AlignCenter, title);
}
