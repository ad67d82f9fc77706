/*
 * A button whose look is left to its cell: the cell holds the colour and paints the whole area,
 * dimming included if it chooses, from the enabled state passed to it.
 */
#include "ColorPickerButton.h"

#include <QPainter>

ColorPickerButton::ColorPickerButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("colorButton"));
    setAccessibleName(QStringLiteral("colorButton"));
    setFocusPolicy(Qt::NoFocus);
}

// Delegates, so the name and focus policy are set here too.
ColorPickerButton::ColorPickerButton(const QRect& frame, QWidget* parent) : ColorPickerButton(parent)
{
    setGeometry(frame);
}

void ColorPickerButton::setColor(const QColor& color)
{
    m_cell.setColor(color);
    update();
}

QSize ColorPickerButton::sizeHint() const
{
    return QSize(20, 20);
}

void ColorPickerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell.draw(painter, QRectF(rect()), isEnabled());
}
