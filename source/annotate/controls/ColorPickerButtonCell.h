#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Draws a colour button: a rounded rectangle (radius 5) over the frame, filled
// with the colour (at alpha 0.7 when the button is disabled), stroked 1 point
// wide in white 0.2 at alpha 0.2. No image, bezel or title; no highlight.
class ColorPickerButtonCell
{
public:
    QColor color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }

    // The fill used for the given enabled state (invalid when there is no colour).
    QColor fillColor(bool enabled) const;
    void draw(QPainter& painter, const QRectF& frame, bool enabled) const;

private:
    QColor m_color;
};
