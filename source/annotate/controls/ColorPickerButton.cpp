/*
 * Shows a colour by layering three things in one rounded clip: the button's own background, the
 * cell's drawing inset by the border width, and the border. Colour changes go into the cell, which
 * holds the one copy of the colour.
 */
#include "annotate/controls/ColorPickerButton.h"

#include <QPainter>
#include <QPainterPath>

ColorPickerButton::ColorPickerButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("colorButton"));
    setAccessibleName(QStringLiteral("colorButton"));
    setFocusPolicy(Qt::NoFocus);
}

ColorPickerButton::ColorPickerButton(const QRect& frame, QWidget* parent) : ColorPickerButton(parent)
{
    setGeometry(frame);
}

void ColorPickerButton::setColor(const QColor& color)
{
    // Compared before the cell takes the new colour; the signal goes out afterwards, so a receiver
    // that calls color() gets the new value.
    const bool changed = color != m_cell.color();
    m_cell.setColor(color);
    update();
    if (changed)
        emit colorChanged(color);
}

QSize ColorPickerButton::sizeHint() const
{
    return QSize(20, 20);
}

void ColorPickerButton::setFace(const QColor& background, qreal cornerRadius, qreal borderWidth,
                                const QColor& borderColor)
{
    m_faceBackground = background;
    m_faceCornerRadius = cornerRadius;
    m_faceBorderWidth = borderWidth;
    m_faceBorderColor = borderColor;
    update();
}

void ColorPickerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath face;
    face.addRoundedRect(bounds, m_faceCornerRadius, m_faceCornerRadius);
    painter.setClipPath(face);
    if (m_faceBackground.isValid())
        painter.fillPath(face, m_faceBackground);
    const qreal inset = m_faceBorderWidth;
    m_cell.draw(painter, bounds.adjusted(inset, inset, -inset, -inset), isEnabled());
    // The pen is centred on the outline and the clip cuts off its outer half, so a border of 1
    // needs a pen of 2 to show at full width.
    if (m_faceBorderWidth > 0 && m_faceBorderColor.isValid())
        painter.strokePath(face, QPen(m_faceBorderColor, m_faceBorderWidth * 2));
}
