/*
 * Draws buttons from three colour sets, one each for the normal, pressed and disabled states.
 * Choosing a style loads the sets from the appearance code, and each drawing step then picks the
 * set matching the button's state at that moment. A mutex guards the sets, so readers get copies
 * and never see a half-replaced trio. The title font comes from the appearance code for both
 * drawing and measuring, which keeps the requested width in step with what is painted.
 */
#include "foundation/ui/cells/VeskDefaultButtonCell.h"

#include "foundation/ui/style/Zovodazarize.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// Copies the sets as they are at the time of the call, so a later change of appearance reaches the
// button only when this is called again. The style number starts as Primary, but no colours are
// loaded until this or setNormal() has run. Neither requests a repaint; that is left to the
// caller.
void VeskDefaultButtonCell::setVeskButtonStyle(int style)
{
    m_style = style;
    switch (style) {
    case Primary:
        setNormal(Zovodazarize::primaryButtonDefaultStateAttributes(),
                  Zovodazarize::primaryButtonPressedtStateAttributes(),
                  Zovodazarize::primaryButtonDefaultStateAttributes());
        break;
    case Secondary:
        setNormal(Zovodazarize::secondaryButtonDefaultStateAttributes(),
                  Zovodazarize::secondaryButtonPressedtStateAttributes(),
                  Zovodazarize::secondaryButtonDefaultStateAttributes());
        break;
    case AlternateSecondary:
        setNormal(Zovodazarize::alternateSecondaryButtonDefaultStateAttributes(),
                  Zovodazarize::alternateSecondaryButtonPressedtStateAttributes(),
                  Zovodazarize::alternateSecondaryButtonDisabledStateAttributes());
        break;
    case Red:
        setNormal(Zovodazarize::redButtonDefaultStateAttributes(),
                  Zovodazarize::redButtonPressedStateAttributes(),
                  Zovodazarize::redButtonDisabledStateAttributes());
        break;
    case WhiteBlueText:
        setNormal(Zovodazarize::whiteBlueTextDefaultStateAttributes(),
                  Zovodazarize::whiteBlueTextPressedStateAttributes(),
                  Zovodazarize::whiteBlueTextDefaultStateAttributes());
        break;
    case Green:
        setNormal(Zovodazarize::greenButtonDefaultStateAttributes(),
                  Zovodazarize::greenButtonPressedStateAttributes(),
                  Zovodazarize::greenButtonDefaultStateAttributes());
        break;
    default:
        break;
    }
}

// All three sets change under one lock. The style number is left alone, so custom sets can be in
// use while veskButtonStyle() still reports the earlier style.
void VeskDefaultButtonCell::setNormal(const ButtonStyleAttributes& normal,
                                      const ButtonStyleAttributes& pressed,
                                      const ButtonStyleAttributes& disabled)
{
    const QMutexLocker locker(&m_lock);
    m_normal = normal;
    m_pressed = pressed;
    m_disabled = disabled;
}

// Returns a copy, made while the lock is held, so the caller can use it after the lock is
// released.
ButtonStyleAttributes VeskDefaultButtonCell::normalStateAttributes() const
{
    const QMutexLocker locker(&m_lock);
    return m_normal;
}

ButtonStyleAttributes VeskDefaultButtonCell::pressedStateAttributes() const
{
    const QMutexLocker locker(&m_lock);
    return m_pressed;
}

ButtonStyleAttributes VeskDefaultButtonCell::disabledStateAttributes() const
{
    const QMutexLocker locker(&m_lock);
    return m_disabled;
}

// Being disabled wins over being held down. The lock is taken inside the accessors and must not be
// held here as well, because a QMutex is not recursive by default and would deadlock.
ButtonStyleAttributes VeskDefaultButtonCell::attributesForCurrentState(const QAbstractButton& button) const
{
    if (!button.isEnabled())
        return disabledStateAttributes();
    if (button.isDown())
        return pressedStateAttributes();
    return normalStateAttributes();
}

void VeskDefaultButtonCell::drawInterior(QPainter& painter, const QRectF& frame,
                                         const QAbstractButton& button)
{
    const ButtonStyleAttributes attributes = attributesForCurrentState(button);
    QRectF shape = frame;
    shape.setHeight(frame.height() - 2);
    // The inset keeps most of the outline's width inside the frame. A 30-high frame is first cut
    // to 28, and the shape then runs from 0.4 to 27.6.
    shape.adjust(0.4, 0.4, -0.4, -0.4);
    const qreal radius = Zovodazarize::buttonCornerRadius();
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);

    painter.save();
    // A set without a background or border entry falls back to transparent, so that part simply
    // does not show.
    painter.fillPath(path, attributes.value(VeskButtonBackgroundPropertyKey, QColor(Qt::transparent)));
    painter.strokePath(path,
                       QPen(attributes.value(VeskButtonBorderColorPropertyKey, QColor(Qt::transparent)), 1));
    painter.restore();

    // The base drawing comes last, since the fill would otherwise cover the image and title.
    ButtonCell::drawInterior(painter, frame, button);
}

void VeskDefaultButtonCell::drawTitle(QPainter& painter, const QString& title, const QRectF& frame,
                                      const QAbstractButton& button)
{
    const ButtonStyleAttributes attributes = attributesForCurrentState(button);
    // With no colours for the current state, the title is drawn in the base style instead of the
    // button font.
    if (attributes.isEmpty()) {
        ButtonCell::drawTitle(painter, title, frame, button);
        return;
    }
    const TextAttributes font = Zovodazarize::buttonFontAttributes();
    painter.save();
    if (font.font)
        painter.setFont(*font.font);
    // The title colour is settled in order of preference: the state's title colour, then the font
    // attributes' foreground colour, then the palette's button text colour.
    QColor colour = font.foregroundColor.value_or(button.palette().color(QPalette::ButtonText));
    colour = attributes.value(VeskButtonTitleColorPropertyKey, colour);
    painter.setPen(colour);
    const Qt::Alignment alignment =
        font.paragraphStyle ? toQtAlignment(font.paragraphStyle->alignment) : Qt::AlignHCenter;
    painter.drawText(frame, alignment | Qt::AlignVCenter, title);
    painter.restore();
}

QRectF VeskDefaultButtonCell::titleRectForBounds(const QRectF& bounds, const QAbstractButton& button) const
{
    return ButtonCell::titleRectForBounds(bounds, button).translated(0, -0.5);
}

QSize VeskDefaultButtonCell::sizeThatFits(const QSize& platformHint, const QAbstractButton& button) const
{
    const TextAttributes attributes = Zovodazarize::buttonFontAttributes();
    // Measures with the font drawTitle() uses; the button's own font is only the fallback.
    // Measuring with another font could give a width the painted title does not fit.
    const QFontMetricsF metrics(attributes.font.value_or(button.font()));
    const int titleWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(button.text())));
    QSize size = platformHint;
    // Only the width can grow, and the height stays as hinted. A title 50.2 wide rounds up to 51
    // and needs 51 + 2 * 16 = 83, so a hint of 60 becomes 83 while a hint of 100 is kept.
    size.setWidth(std::max(size.width(), titleWidth + 2 * TitlePadding));
    return size;
}
