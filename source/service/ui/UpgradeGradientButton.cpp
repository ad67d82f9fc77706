#include "UpgradeGradientButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

UpgradeGradientButton::UpgradeGradientButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
{
    setFixedSize(ButtonWidth, ButtonHeight);
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    setFont(font);
}

void UpgradeGradientButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QLinearGradient gradient(area.topLeft(), area.topRight());
    gradient.setColorAt(0, leadingColor());
    gradient.setColorAt(1, trailingColor());
    QPainterPath shape;
    shape.addRoundedRect(area, CornerRadius, CornerRadius);
    painter.fillPath(shape, gradient);
    if (isDown())
        painter.fillPath(shape, QColor(0, 0, 0, 40));
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter, text());
}
