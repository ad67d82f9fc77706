#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

// Draws the tool-size slider: the bar as the background image at the bar's
// origin at opacity 0.15, the knob as the knob image at the knob's origin
// moved by (7, 4) at full opacity; no tick marks.
class ToolSizeSliderCell
{
public:
    static constexpr qreal barOpacity = 0.15;
    static inline const QPointF knobOffset = QPointF(7, 4);

    QImage backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QImage& image) { m_backgroundImage = image; }
    QImage knobImage() const { return m_knobImage; }
    void setKnobImage(const QImage& image) { m_knobImage = image; }

    void drawBar(QPainter& painter, const QRectF& barRect) const;
    void drawKnob(QPainter& painter, const QRectF& knobRect) const;

private:
    QImage m_backgroundImage;
    QImage m_knobImage;
};
