/*
 * Draws a push button by hand once it has a fill, and otherwise leaves the drawing to QPushButton.
 * Setters store colour pairs and request a repaint; the paint handler resolves each pair for the
 * current appearance and layers fill, border, icon and title in that order. The enter and leave
 * handlers keep the hover flag that shades the fill.
 */
#include "upload/VeskAutoUploadCardButton.h"

#include "foundation/ui/style/SystemColors.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Scales the three colour channels and keeps the alpha: a red of 200 with fraction 0.12 becomes
// 176.
QColor blendedTowardsBlack(const QColor& color, qreal fraction)
{
    return QColor::fromRgbF(color.redF() * (1 - fraction), color.greenF() * (1 - fraction),
                            color.blueF() * (1 - fraction), color.alphaF());
}

} // namespace

// An unset dark colour falls back to the light one, so callers may give just one.
QColor VeskAutoUploadCardButton::Pair::resolved() const
{
    return Zovodazarize::isDarkMode() && dark.isValid() ? dark : light;
}

VeskAutoUploadCardButton::VeskAutoUploadCardButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    // Keeps the Enter key in a dialog from pressing this button.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void VeskAutoUploadCardButton::setFillColor(const QColor& light, const QColor& dark)
{
    m_fill = {light, dark};
    update();
}

void VeskAutoUploadCardButton::setBorderColor(const QColor& light, const QColor& dark)
{
    m_border = {light, dark};
    update();
}

void VeskAutoUploadCardButton::setTitleColor(const QColor& light, const QColor& dark)
{
    m_title = {light, dark};
    update();
}

QColor VeskAutoUploadCardButton::fillColor() const
{
    return m_fill.resolved();
}

QColor VeskAutoUploadCardButton::borderColor() const
{
    return m_border.resolved();
}

QColor VeskAutoUploadCardButton::titleColor() const
{
    const QColor title = m_title.resolved();
    return title.isValid() ? title : SystemColors::textColor();
}

void VeskAutoUploadCardButton::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void VeskAutoUploadCardButton::setStyledTitle(const QString& title, const QFont& font)
{
    setFont(font);
    setText(title);
    update();
}

QColor VeskAutoUploadCardButton::effectiveFillColor() const
{
    const QColor fill = fillColor();
    if (!fill.isValid())
        return fill;
    // Pressed is tested before hovered because both usually hold at once; the two shades do not
    // add up.
    if (isDown())
        return blendedTowardsBlack(fill, 0.12);
    if (m_hovered)
        return blendedTowardsBlack(fill, 0.05);
    return fill;
}

void VeskAutoUploadCardButton::paintEvent(QPaintEvent* event)
{
    // In this case the border colour, corner radius and title colour set here have no effect.
    if (!fillColor().isValid()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath fill;
    fill.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
    painter.fillPath(fill, effectiveFillColor());
    if (const QColor border = borderColor(); border.isValid()) {
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        const qreal radius = qMax<qreal>(0, m_cornerRadius - 0.5);
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    if (!icon().isNull()) {
        const QSize size = iconSize();
        // Shifts the icon's rectangle by the distance between the two centres. In a 40 by 40
        // button a 16 by 16 icon moves from centre 7 to centre 19, leaving 12 on each side.
        const QRect target(QPoint(0, 0), size);
        icon().paint(&painter, target.translated(rect().center() - target.center()), Qt::AlignCenter);
    }
    // The title is centred over the whole button, so it would lie on top of an icon if both were
    // set.
    if (!text().isEmpty()) {
        painter.setPen(titleColor());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

void VeskAutoUploadCardButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void VeskAutoUploadCardButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void VeskAutoUploadCardButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QPushButton::changeEvent(event);
}
