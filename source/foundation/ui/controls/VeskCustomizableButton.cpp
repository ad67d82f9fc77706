/*
 * Paints a flat rounded face with a centred bold title once any appearance setter has been called.
 * The setters store their value and go through restyle, which raises a flag that paintEvent reads
 * to choose between this drawing and the inherited one.
 */
#include "foundation/ui/controls/VeskCustomizableButton.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

void VeskCustomizableButton::setTextColor(const QColor& color)
{
    m_textColor = color;
    restyle();
}

void VeskCustomizableButton::setTextSize(qreal size)
{
    m_textSize = size;
    restyle();
}

void VeskCustomizableButton::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    restyle();
}

void VeskCustomizableButton::setButtonBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    restyle();
}

QFont VeskCustomizableButton::titleFont() const
{
    // Starts from the application font, not the button's, so letter spacing set on the button has
    // to be applied again below.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(m_textSize);
    if (hasSpacedTitle())
        font.setLetterSpacing(QFont::AbsoluteSpacing, characterSpacing());
    return font;
}

void VeskCustomizableButton::restyle()
{
    // One-way switch: even setting a property to its current value leaves the inherited look for
    // good.
    m_restyled = true;
    update();
}

void VeskCustomizableButton::paintEvent(QPaintEvent* event)
{
    if (!m_restyled) {
        VeskCustomButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 100 by 30 button with the default radius of 31 gets min(31, 15) = 15, which makes its ends
    // half circles.
    const QRectF bounds(rect());
    // A layer's corner radius never exceeds half its shorter side.
    const qreal radius = std::min(m_cornerRadius, std::min(bounds.width(), bounds.height()) / 2);
    QPainterPath face;
    face.addRoundedRect(bounds, radius, radius);
    painter.fillPath(face, m_backgroundColor);
    painter.setFont(titleFont());
    painter.setPen(m_textColor);
    painter.drawText(bounds, Qt::AlignCenter, text());
}
