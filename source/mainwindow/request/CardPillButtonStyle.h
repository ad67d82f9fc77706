#pragma once

#include <QColor>

class QPainter;
class QRectF;

// How a pill-shaped card button is drawn: a rounded rectangle filled, tinted
// while hovered or pressed, and outlined, in the colours of the appearance.
class CardPillButtonStyle
{
public:
    struct Layers
    {
        QColor fill;
        QColor tint;
        QColor border;
    };

    explicit CardPillButtonStyle(double cornerRadius) : m_cornerRadius(cornerRadius) {}

    double cornerRadius() const { return m_cornerRadius; }
    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered) { m_isHovered = hovered; }
    bool isDark() const { return m_dark; }
    void setDark(bool dark) { m_dark = dark; }

    // The three layers for the appearance and the states of the moment.
    Layers layers(bool pressed) const;
    // Draws the layers into the rectangle (the label goes on top).
    void makeBody(QPainter& painter, const QRectF& rect, bool pressed) const;

private:
    double m_cornerRadius;
    bool m_isHovered = false;
    bool m_dark = false;
};
