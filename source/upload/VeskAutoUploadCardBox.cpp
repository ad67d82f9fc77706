/*
 * Paints a rounded rectangle in a colour chosen at paint time, so a switch of appearance needs
 * only a repaint, which the setters and the change handler request.
 */
#include "upload/VeskAutoUploadCardBox.h"

#include "foundation/ui/style/Zovodazarize.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

VeskAutoUploadCardBox::VeskAutoUploadCardBox(QWidget* parent) : QWidget(parent)
{
    // Keeps the area outside the rounded corners see-through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void VeskAutoUploadCardBox::setFillColor(const QColor& light, const QColor& dark)
{
    m_light = light;
    m_dark = dark;
    update();
}

QColor VeskAutoUploadCardBox::fillColor() const
{
    // Without a valid dark colour the light one serves both appearances.
    return Zovodazarize::isDarkMode() && m_dark.isValid() ? m_dark : m_light;
}

void VeskAutoUploadCardBox::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void VeskAutoUploadCardBox::paintEvent(QPaintEvent*)
{
    const QColor fill = fillColor();
    // No valid fill means nothing is drawn at all.
    if (!fill.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, fill);
}

void VeskAutoUploadCardBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}
