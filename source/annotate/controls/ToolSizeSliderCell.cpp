/*
 * Draws the two slider images unscaled, using only the top left corner of each given rectangle.
 */
#include "annotate/controls/ToolSizeSliderCell.h"

#include <QPainter>

void ToolSizeSliderCell::drawBar(QPainter& painter, const QRectF& barRect) const
{
    if (m_backgroundImage.isNull())
        return;
    // Save and restore keep the bar's opacity from reaching the knob, which is drawn next with the
    // same painter.
    painter.save();
    painter.setOpacity(barOpacity);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(barRect.topLeft(), m_backgroundImage);
    painter.restore();
}

void ToolSizeSliderCell::drawKnob(QPainter& painter, const QRectF& knobRect) const
{
    if (m_knobImage.isNull())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A knob rectangle starting at (20, 3) puts the image at (27, 7).
    painter.drawImage(knobRect.topLeft() + knobOffset, m_knobImage);
    painter.restore();
}
