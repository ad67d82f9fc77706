/*
 * Paints a pop-up button's face in one of two ways, chosen by the overload called: a title on a
 * plain or filled face, or an item image with an optional arrow behind it. Both read the stored
 * state, which affects the fill in the first and the tinting in the second. The origin helpers
 * return positions in the painter's coordinates, with the frame's own offset included.
 */
#include "foundation/ui/cells/ToolbarPopUpButtonCell.h"

#include <QPainter>
#include <QPalette>

#include <cmath>

void ToolbarPopUpButtonCell::draw(QPainter& painter, const QRect& frame, const QString& title,
                                  const QPalette& palette, bool highlighted) const
{
    if (m_state != 0 || highlighted)
        painter.fillRect(frame, palette.color(QPalette::Highlight));
    painter.setPen(
        palette.color(m_state != 0 || highlighted ? QPalette::HighlightedText : QPalette::ButtonText));
    painter.drawText(frame, Qt::AlignCenter, title);
}

QPoint ToolbarPopUpButtonCell::arrowOrigin(const QRect& frame) const
{
    const QSizeF arrow = m_arrowImage.deviceIndependentSize();
    return frame.topLeft() + QPoint(int(std::round(frame.width() - arrow.width())),
                                    int(std::round(frame.height() - arrow.height())));
}

QPoint ToolbarPopUpButtonCell::imageOrigin(const QRect& frame, const QSize& imageSize)
{
    // Dividing by 2.0 keeps the half for rounding: a 16-wide image in a 33-wide frame gives 8.5,
    // rounds to 9, and lands at 8 after the shift left.
    const int x = int(std::round((frame.width() - imageSize.width()) / 2.0));
    const int y = int(std::round((frame.height() - imageSize.height()) / 2.0));
    return frame.topLeft() + QPoint(x - 1, y);
}

void ToolbarPopUpButtonCell::draw(QPainter& painter, const QRect& frame, const QImage& itemImage,
                                  const QPalette& palette, bool highlighted, bool enabled,
                                  bool inActiveWindow) const
{
    painter.save();
    if (!enabled)
        painter.setOpacity(0.5);
    if (highlighted && !m_arrowImage.isNull())
        painter.drawImage(arrowOrigin(frame), m_arrowImage);
    if (!itemImage.isNull()) {
        QImage shown = itemImage;
        if (drawsTemplate(inActiveWindow)) {
            // The tint needs a format with an alpha channel. SourceIn replaces the colour but
            // keeps the image's own alpha, so the shape survives. Painting works on a detached
            // copy, so the caller's image keeps its colours.
            shown = itemImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter tint(&shown);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(shown.rect(), palette.color(QPalette::ButtonText));
        }
        // The logical size is used for centring, so a 32-pixel image with ratio 2 is placed as 16
        // points.
        const QSize size = itemImage.deviceIndependentSize().toSize();
        painter.drawImage(imageOrigin(frame, size), shown);
    }
    painter.restore();
}
