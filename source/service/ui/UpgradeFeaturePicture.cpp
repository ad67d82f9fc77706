/*
 * Paints a feature picture with the pro badge over it. Both are rendered from their SVG resources
 * into images at the screen's pixel ratio and kept, so painting only draws them. A new name or a
 * change of inversion renders the picture again, while the badge is rendered once, in the
 * constructor.
 */
#include "service/ui/UpgradeFeaturePicture.h"

#include <QIcon>
#include <QPainter>

namespace {
QImage renderAt(const QString& path, const QSize& size, qreal ratio)
{
    // At ratio 2 a size of 128 × 128 asks for up to 256 × 256 pixels. Setting the ratio on the
    // image makes its device-independent size come out in widget units again.
    QImage image = QIcon(path).pixmap(size, ratio).toImage();
    if (!image.isNull())
        image.setDevicePixelRatio(ratio);
    return image;
}
} // namespace

UpgradeFeaturePicture::UpgradeFeaturePicture(QWidget* parent) : QWidget(parent)
{
    const QIcon badge(QStringLiteral(":/upgrade/ProFeatureLarge.svg"));
    const QList<QSize> sizes = badge.availableSizes();
    const QSize badgeSize = sizes.isEmpty() ? QSize(42, 24) : sizes.first();
    m_badge = renderAt(QStringLiteral(":/upgrade/ProFeatureLarge.svg"), badgeSize, devicePixelRatioF());
    // Must follow the rendering of the badge, because sizeHint() measures it.
    setFixedSize(sizeHint());
}

QSize UpgradeFeaturePicture::sizeHint() const
{
    const QSize badge = m_badge.isNull() ? QSize(42, 24) : m_badge.deviceIndependentSize().toSize();
    // With a 42 × 24 badge each side gets 45 + 21 = 66, so the widget is 260 wide and 128 + 15 +
    // 12 = 155 high.
    const int side = qMax(0, BadgeShiftX + badge.width() / 2);
    return {PictureSide + 2 * side, PictureSide + BadgeShiftY + badge.height() / 2};
}

QRect UpgradeFeaturePicture::pictureRect() const
{
    // Centred across and set against the bottom edge, which leaves the spare height to the badge.
    return {(width() - PictureSide) / 2, height() - PictureSide, PictureSide, PictureSide};
}

QRect UpgradeFeaturePicture::badgeRect() const
{
    const QRect picture = pictureRect();
    const QSize badge = m_badge.deviceIndependentSize().toSize();
    // QRect::right() is the last pixel inside, hence the + 1 to reach the edge.
    return {picture.right() + 1 - badge.width() + BadgeShiftX, picture.top() - BadgeShiftY, badge.width(),
            badge.height()};
}

void UpgradeFeaturePicture::setPicture(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    render();
}

void UpgradeFeaturePicture::setInverted(bool inverted)
{
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    render();
}

void UpgradeFeaturePicture::render()
{
    // Starts from the resource each time, so an inversion is never applied on top of an earlier
    // one.
    m_image = renderAt(QStringLiteral(":/upgrade/%1.svg").arg(m_name), QSize(PictureSide, PictureSide),
                       devicePixelRatioF());
    if (m_inverted && !m_image.isNull()) {
        m_image = m_image.convertToFormat(QImage::Format_ARGB32);
        // InvertRgb leaves alpha alone, so transparent parts stay transparent.
        m_image.invertPixels(QImage::InvertRgb);
    }
    update();
}

void UpgradeFeaturePicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        // Fitted: the longer side fills the square, the picture keeps its shape.
        const QSizeF size =
            m_image.deviceIndependentSize().scaled(QSizeF(PictureSide, PictureSide), Qt::KeepAspectRatio);
        const QRectF area = pictureRect();
        // A picture of 200 × 100 is drawn as 128 × 64, with 32 free above and below.
        const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.drawImage(target, m_image);
    }
    if (!m_badge.isNull())
        painter.drawImage(badgeRect(), m_badge);
}
