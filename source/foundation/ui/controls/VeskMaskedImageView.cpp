/*
 * Paints background image and picture itself, both stretched to the widget's bounds; the base
 * class is not called, so a label text would not appear.
 */
#include "foundation/ui/controls/VeskMaskedImageView.h"

#include <QPainter>
#include <QPainterPath>

VeskMaskedImageView::VeskMaskedImageView(QWidget* parent) : QLabel(parent)
{
    setScaledContents(true);
}

void VeskMaskedImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    // Other style values, which setStyle() accepts unchecked, draw without a mask.
    if (m_style == Oval || m_style == RoundedRect) {
        QPainterPath mask;
        if (m_style == Oval)
            mask.addEllipse(bounds);
        else
            mask.addRoundedRect(bounds, 4, 4);
        // Set before both images, so it cuts them alike.
        painter.setClipPath(mask);
    }
    if (!m_backgroundImage.isNull())
        painter.drawImage(bounds, m_backgroundImage, QRectF(m_backgroundImage.rect()));
    const QPixmap picture = pixmap();
    if (!picture.isNull())
        painter.drawPixmap(bounds, picture, QRectF(picture.rect()));
}
