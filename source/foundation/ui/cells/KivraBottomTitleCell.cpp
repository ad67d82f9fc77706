/*
 * Draws a button as an image square at a fixed offset with its title directly beneath. The
 * constructor turns on the image-above flag kept in the base class, and the overrides supply the
 * geometry and the painting. The title rectangle is derived from the image rectangle, so moving or
 * resizing the image moves the title with it.
 */
#include "foundation/ui/cells/KivraBottomTitleCell.h"

#include "foundation/ui/style/AssetColors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>

namespace {

constexpr qreal kImageSide = 26;

} // namespace

KivraBottomTitleCell::KivraBottomTitleCell()
{
    setImageAbove(true);
}

QColor KivraBottomTitleCell::titleColor(bool on)
{
    return AssetColors::colorNamed(on ? QStringLiteral("slate800") : QStringLiteral("Slate400"));
}

QFont KivraBottomTitleCell::titleFont()
{
    const QString family = QStringLiteral("SF Pro");
    if (QFontDatabase::families().contains(family) &&
        QFontDatabase::styles(family).contains(QStringLiteral("Semibold"))) {
        QFont font = QFontDatabase::font(family, QStringLiteral("Semibold"), 10);
        font.setPointSizeF(10);
        return font;
    }
    return QApplication::font();
}

// The offset is fixed, not computed from the width, so the square is horizontally centred only in
// bounds 34 wide (4 + 26 + 4).
QRectF KivraBottomTitleCell::imageRectForBounds(const QRectF& bounds, const QAbstractButton&) const
{
    return QRectF(bounds.topLeft() + QPointF(4, 7), QSizeF(kImageSide, kImageSide));
}

QRectF KivraBottomTitleCell::titleRectForBounds(const QRectF& bounds, const QAbstractButton& button) const
{
    QRectF rect = bounds;
    // With bounds starting at y 0 the image spans 7 to 33, so the title's top is 33, then 32 after
    // the shift up by one.
    rect.setTop(imageRectForBounds(bounds, button).bottom());
    return rect.translated(0, -1);
}

void KivraBottomTitleCell::drawImage(QPainter& painter, const QRectF& frame, const QAbstractButton& button)
{
    const QIcon image = currentImage(button);
    if (image.isNull())
        return;
    // Scaled proportionally, up or down, into the image square.
    const QRect square = imageRectForBounds(frame, button).toAlignedRect();
    const QPixmap pixmap = image.pixmap(QSize(256, 256));
    // Scaling is done in device pixels to stay sharp: at ratio 2 a 26-point square gives up to 52
    // pixels, which the next step divides back to 26 points.
    const QPixmap scaled = pixmap.scaled(square.size() * painter.device()->devicePixelRatioF(),
                                         Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QRectF target(QPointF(), QSizeF(scaled.size()) / painter.device()->devicePixelRatioF());
    target.moveCenter(QRectF(square).center());
    painter.drawPixmap(target, scaled, QRectF(scaled.rect()));
}

void KivraBottomTitleCell::drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                                     const QAbstractButton& button)
{
    painter.save();
    painter.setFont(titleFont());
    const QColor named = titleColor(button.isCheckable() && button.isChecked());
    // An invalid colour means the name was not found, so the palette's button text colour takes
    // over.
    painter.setPen(named.isValid() ? named : button.palette().color(QPalette::ButtonText));
    painter.drawText(frame, Qt::AlignHCenter | Qt::AlignTop, title);
    painter.restore();
}
