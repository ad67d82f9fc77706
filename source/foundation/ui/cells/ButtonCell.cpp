/*
 * Draws a button's image and title with a painter. draw passes the whole button area to
 * drawInterior, which paints the image first and then the title in the space titleRectForBounds
 * leaves for it. m_imageAbove chooses between a title below the image and one centred over the
 * same area, and currentImage picks the icon for both drawing and layout.
 */
#include "foundation/ui/cells/ButtonCell.h"

#include "foundation/ui/controls/VeskButton.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>

void ButtonCell::draw(QPainter& painter, const QAbstractButton& button)
{
    drawInterior(painter, QRectF(button.rect()), button);
}

void ButtonCell::drawInterior(QPainter& painter, const QRectF& frame, const QAbstractButton& button)
{
    drawImage(painter, frame, button);
    if (!button.text().isEmpty())
        drawTitle(painter, button.text(), titleRectForBounds(frame, button), button);
}

void ButtonCell::drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                           const QAbstractButton& button)
{
    painter.save();
    painter.setFont(button.font());
    // An enabled button uses the active colours even when its window is not the active one.
    const QPalette::ColorGroup group = button.isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(button.palette().color(group, QPalette::ButtonText));
    painter.drawText(frame, Qt::AlignCenter, title);
    painter.restore();
}

void ButtonCell::drawImage(QPainter& painter, const QRectF& frame, const QAbstractButton& button)
{
    const QIcon image = currentImage(button);
    if (image.isNull())
        return;
    const QRectF rect = imageRectForBounds(frame, button);
    // toAlignedRect rounds outwards to whole pixels, so a centred icon at a half pixel is not cut
    // off.
    image.paint(&painter, rect.toAlignedRect(), Qt::AlignCenter,
                button.isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

QRectF ButtonCell::titleRectForBounds(const QRectF& bounds, const QAbstractButton& button) const
{
    // Without an image nothing is reserved, and the title is centred in the full bounds.
    if (!m_imageAbove || currentImage(button).isNull())
        return bounds;
    const QRectF image = imageRectForBounds(bounds, button);
    QRectF rect = bounds;
    // Moves just the top edge: in bounds 60 high with a 20 high image, the title gets the range
    // from 20 to 60.
    rect.setTop(image.bottom());
    return rect;
}

QSize ButtonCell::sizeThatFits(const QSize& platformHint, const QAbstractButton& button) const
{
    Q_UNUSED(button);
    // The cell asks for no room of its own and accepts the size the platform suggests.
    return platformHint;
}

QRectF ButtonCell::imageRectForBounds(const QRectF& bounds, const QAbstractButton& button) const
{
    const QSizeF size = button.iconSize();
    QRectF rect(QPointF(), size);
    rect.moveCenter(bounds.center());
    // A 20 by 20 icon in bounds of 100 by 60 is first centred at (40, 20); placed above, it moves
    // to (40, 0) and stays centred across.
    if (m_imageAbove)
        rect.moveTop(bounds.top());
    return rect;
}

QIcon ButtonCell::currentImage(const QAbstractButton& button)
{
    const auto* vesk = qobject_cast<const VeskButton*>(&button);
    // Being checked counts only for checkable buttons; a pressed button counts either way. Without
    // an alternate icon, or on a button that is no VeskButton, the normal icon stays.
    const bool alternate = button.isDown() || (button.isCheckable() && button.isChecked());
    if (vesk && alternate && !vesk->alternateIcon().isNull())
        return vesk->alternateIcon();
    return button.icon();
}

void ButtonCell::drawCentredTitle(QPainter& painter, const QString& title, const QRectF& frame,
                                  const QAbstractButton& button, const QColor& colour)
{
    // Unlike drawTitle, this takes its colour from the caller and ignores whether the button is
    // enabled.
    painter.save();
    painter.setFont(button.font());
    painter.setPen(colour);
    painter.drawText(frame, Qt::AlignCenter, title);
    painter.restore();
}
