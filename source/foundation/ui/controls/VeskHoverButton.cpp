/*
 * Runs the hover, press and paint behaviour of an icon button. setupView() records the resting
 * state (image, tint, label colour), enterEvent() replaces parts of it, and leaveEvent() puts them
 * back. These handlers only change m_image, m_contentTint and m_background and ask for a repaint;
 * paintEvent() draws the button from those fields and the applied corner radius, without calling
 * the base class. Presses run the action block and dim the whole widget.
 */
#include "foundation/ui/controls/VeskHoverButton.h"

#include "foundation/ui/images/ImageOperations.h"
#include "foundation/ui/style/ButtonHoverFader.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/NotificationCenter.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

const QString kTooltipUpdate = QStringLiteral("VeskPrimaryTooltipUpdate");
constexpr int kLateRedrawMs = 3000;
constexpr qreal kPressedAlpha = 0.9;
constexpr qreal kHoverTintAlpha = 0.8;

} // namespace

VeskHoverButton::VeskHoverButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    // The application-wide push-button fading would fight this button's own look.
    ButtonHoverFader::setHandlesOwnHover(this);
}

VeskHoverButton::~VeskHoverButton() = default;

void VeskHoverButton::setImage(const QImage& image)
{
    m_image = image;
    // The size hint comes from the image, so layouts have to ask for it again.
    updateGeometry();
    update();
}

bool VeskHoverButton::event(QEvent* event)
{
    const bool handled = QPushButton::event(event);
    // Placed into a parent or taken out of one.
    if (event->type() == QEvent::ParentChange)
        setupView();
    return handled;
}

void VeskHoverButton::setupView()
{
    // Kept so that leaveEvent() can undo the hover colour of the label.
    if (m_boundLabel)
        m_initialLabelColor = m_boundLabel->palette().color(m_boundLabel->foregroundRole());
    m_originalImage = m_image;
    // Bound to this button, so the timer does nothing if the button is gone after three seconds.
    QTimer::singleShot(kLateRedrawMs, this, qOverload<>(&QWidget::update));

    // A second image replaces tinting as the hover look, so this path ends before the tints and
    // the corner radius are applied.
    if (!m_alternateImage.isNull()) {
        m_customImageHover = m_alternateImage;
        return;
    }
    if (!m_defaultTint.isValid() || m_defaultTint.spec() != QColor::Rgb)
        m_defaultTint = Zovodazarize::slate700().toRgb();
    // Setting m_initialTint makes it valid, so the images are marked and the default colour is
    // chosen only on the first such placing.
    if (!m_disableTemplate && !m_initialTint.isValid()) {
        m_image = ImageOperations::withTemplateMark(m_image, true);
        m_originalImage = ImageOperations::withTemplateMark(m_originalImage, true);
        m_initialTint = Zovodazarize::slate900();
    }
    // Stays invalid when templates are disabled and no tint was given; paintEvent() then draws the
    // image in its own colours.
    m_contentTint = m_initialTint;
    if (m_cornerRadius != 0)
        m_appliedCornerRadius = m_cornerRadius;
    update();
}

QString VeskHoverButton::helpText() const
{
    return accessibleDescription().isEmpty() ? toolTip() : accessibleDescription();
}

void VeskHoverButton::postTooltip(const QVariant& tooltip, const QVariant& tag)
{
    NotificationCenter::defaultCenter().post(
        kTooltipUpdate, {}, {{QStringLiteral("tooltip"), tooltip}, {QStringLiteral("tag"), tag}});
}

void VeskHoverButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (!isEnabled())
        return;
    m_previousCursor = cursor();
    setCursor(Qt::PointingHandCursor);
    m_mouseInside = true;
    // With hover disabled the pointing hand still appears, but the look and the tooltip area stay
    // unchanged.
    if (m_disableHover)
        return;
    if (m_handlePrimaryTooltipOnHover)
        postTooltip(helpText(), m_tag);
    // A hover image wins over tinting, and the tint changes only if there is no hover background
    // either. An image and a background can apply together.
    if (!m_customImageHover.isNull()) {
        m_image = m_customImageHover;
    } else if (!m_backHoverColor.isValid()) {
        QColor tint = m_defaultTint;
        tint.setAlphaF(kHoverTintAlpha);
        m_contentTint = tint;
    }
    if (m_backHoverColor.isValid())
        m_background = m_backHoverColor;
    if (m_boundLabel) {
        QPalette palette = m_boundLabel->palette();
        palette.setColor(m_boundLabel->foregroundRole(), Zovodazarize::slate900());
        m_boundLabel->setPalette(palette);
    }
    update();
}

void VeskHoverButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    // Comes before the enabled check, so a button disabled while pressed does not stay at 0.9.
    WidgetAlpha::setAlpha(this, 1.0);
    if (!isEnabled())
        return;
    m_mouseInside = false;
    // A saved hand can be this button's own, left from an enter whose leave was skipped while
    // disabled; the arrow is used instead so that the hand does not stick.
    if (m_previousCursor && m_previousCursor->shape() != Qt::PointingHandCursor)
        setCursor(*m_previousCursor);
    else
        setCursor(Qt::ArrowCursor);
    m_previousCursor.reset();
    if (m_disableHover)
        return;
    if (!m_customImageHover.isNull())
        m_image = m_originalImage;
    else
        m_contentTint = m_initialTint;
    // Clears the announcement. The tag goes out as an empty string here but as an int on enter, so
    // receivers must accept both.
    if (m_handlePrimaryTooltipOnHover)
        postTooltip(QString(), QString());
    if (m_backHoverColor.isValid())
        m_background = QColor();
    if (m_boundLabel) {
        QPalette palette = m_boundLabel->palette();
        palette.setColor(m_boundLabel->foregroundRole(), m_initialLabelColor);
        m_boundLabel->setPalette(palette);
    }
    update();
}

void VeskHoverButton::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    // Runs on the press, before the base class sees it and for whichever mouse button was used.
    // The block must not delete the button, which is still used afterwards.
    if (m_actionBlock)
        m_actionBlock(this);
    QPushButton::mousePressEvent(event);
    WidgetAlpha::setAlpha(this, kPressedAlpha);
}

void VeskHoverButton::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);
    WidgetAlpha::setAlpha(this, 1.0);
}

QSize VeskHoverButton::sizeHint() const
{
    if (m_image.isNull())
        return QPushButton::sizeHint();
    // Divides out the pixel ratio: an image of 40 x 40 pixels at ratio 2 asks for 20 x 20 points.
    return m_image.deviceIndependentSize().toSize();
}

void VeskHoverButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_background.isValid()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_appliedCornerRadius, m_appliedCornerRadius);
        painter.fillPath(path, m_background);
    }
    if (m_appliedCornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_appliedCornerRadius, m_appliedCornerRadius);
        painter.setClipPath(clip);
    }
    QImage shown = m_image;
    if (m_contentTint.isValid())
        shown = ImageOperations::imageWithTint(shown, m_contentTint);
    if (shown.isNull())
        return;
    const QSizeF size = shown.deviceIndependentSize();
    // Centres the image at its own size without scaling: 20 points wide in a button of 30 starts
    // at x = 5.
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, shown);
}
