/*
 * Draws a push button entirely by itself, as a rounded gradient with a centred title, while
 * QPushButton still supplies the clicks and the pressed state. The title's font is fitted once, in
 * the constructor.
 */
#include "service/ui/UpgradeGradientButton.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

UpgradeGradientButton::UpgradeGradientButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
{
    setFixedSize(ButtonWidth, ButtonHeight);
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    // Starts at 13 points and goes down by half points until the title fits into 176 - 2 × 12 =
    // 152, stopping at 9 even if it is still wider.
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    // The button's size is fixed: a wide system font gets smaller until the
    // title keeps a margin on both sides.
    while (font.pointSizeF() > 9 &&
           QFontMetricsF(font).horizontalAdvance(title) > ButtonWidth - 2 * TitleMargin)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    setFont(font);
}

void UpgradeGradientButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    // Both ends have the same height, so the colour changes only from left to right.
    QLinearGradient gradient(area.topLeft(), area.topRight());
    gradient.setColorAt(0, leadingColor());
    gradient.setColorAt(1, trailingColor());
    QPainterPath shape;
    shape.addRoundedRect(area, CornerRadius, CornerRadius);
    painter.fillPath(shape, gradient);
    // While pressed, a black layer of about 16 % (40 of 255) darkens the gradient.
    if (isDown())
        painter.fillPath(shape, QColor(0, 0, 0, 40));
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter, text());
}
