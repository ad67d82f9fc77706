/*
 * Draws the stored picture, or the bundled default when it is null, stretched to the view's
 * rectangle and cut to the ellipse inside it. Setting a picture only stores it and schedules a
 * repaint; the choice of what to show is made at each paint.
 */
#include "foundation/ui/controls/VeskAvatarView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QImage bundledImage(const QString& name)
{
    return QImage(QStringLiteral(":/foundation/images/%1.png").arg(name));
}

} // namespace

VeskAvatarView::VeskAvatarView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void VeskAvatarView::setAvatar(const QImage& avatar)
{
    m_avatar = avatar;
    update();
}

QImage VeskAvatarView::defaultAvatarImage()
{
    return bundledImage(QStringLiteral("default-avatar"));
}

void VeskAvatarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    const QImage image = m_avatar.isNull() ? defaultAvatarImage() : m_avatar;

    painter.save();
    QPainterPath circle;
    circle.addEllipse(bounds);
    painter.setClipPath(circle);
    const QImage dust = bundledImage(QStringLiteral("retina-dust"));
    if (!dust.isNull())
        painter.fillRect(bounds, QBrush(dust));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The whole picture goes into the whole rectangle, so one with other proportions than the view
    // is stretched, not cropped.
    if (!image.isNull())
        painter.drawImage(bounds, image, QRectF(image.rect()));

    // The ring: a faint shadow under a white stroke that only ever darkens.
    painter.setCompositionMode(QPainter::CompositionMode_Darken);
    painter.setBrush(Qt::NoBrush);
    // The clip still holds here, so only the inner half of each stroke shows: the 2-wide pen
    // leaves a band 1 wide.
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.25), 2));
    painter.drawEllipse(bounds);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawEllipse(bounds);
    painter.restore();
}

void VeskAvatarView::mousePressEvent(QMouseEvent* event)
{
    emit clicked();
    // The base handler ignores the press, so it still travels on to the parent widget.
    QWidget::mousePressEvent(event);
}
