/*
 * Shows one action as a fixed-size tile with a rounded background, an image, a wrapped title and a
 * badge, with a button over the whole area. The constructor makes the child widgets, and
 * configure() later fills title and image from the action. Hovering changes the stored background
 * colour, which paintEvent() draws, and posts a notification with the tooltip text. Since the tile
 * cannot grow, fitTitle() shrinks the font whenever the title or its font is set here.
 */
#include "mainwindow/actions/ActionView.h"

#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "mainwindow/actions/ActionImages.h"
#include "mainwindow/actions/ClickThroughTextField.h"
#include "platform/NotificationCenter.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

ActionView::ActionView(QWidget* parent)
    : QWidget(parent), m_textColor(Zovodazarize::slate900()),
      m_background(Zovodazarize::actionViewBackground())
{
    setFixedSize(TileWidth, TileHeight);
    setAttribute(Qt::WA_Hover);

    m_actionButton = new VeskHoverButton(this);
    m_actionButton->setObjectName(QStringLiteral("actionButton"));
    m_actionButton->setFlat(true);
    // rect() covers the whole tile only because the fixed size was set above.
    m_actionButton->setGeometry(rect());
    m_actionButton->setStyleSheet(QStringLiteral("background: transparent; border: none;"));

    m_imageView = new QLabel(this);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_imageView->setGeometry((TileWidth - 28) / 2, 10, 28, 28);
    m_imageView->setAlignment(Qt::AlignCenter);

    m_title = new ClickThroughTextField(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setGeometry(TitleMargin, TitleTop, TileWidth - 2 * TitleMargin,
                         TileHeight - TitleTop - TitleMargin);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title->setWordWrap(true);
    QFont font = m_title->font();
    font.setPointSizeF(9);
    // Comes after geometry, alignment and word wrap, which fitTitle() reads to measure the text.
    setTitleFont(font);

    m_newBadgeView = new QLabel(this);
    m_newBadgeView->setObjectName(QStringLiteral("newBadgeView"));
    m_newBadgeView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_newBadgeView->setGeometry(TileWidth - 30, 3, 27, 12);
    m_newBadgeView->setAlignment(Qt::AlignCenter);
    m_newBadgeView->setText(QStringLiteral("NEW"));
    m_newBadgeView->setStyleSheet(QStringLiteral(
        "background: #E8106A; color: white; border-radius: 4px; font-size: 7pt; font-weight: bold;"));
}

void ActionView::setTitleFont(const QFont& font)
{
    // The requested font is kept apart from the label's shrunken one. Each fit starts from it, so
    // a short title after a long one returns to full size.
    m_titleFont = font;
    fitTitle();
}

void ActionView::fitTitle()
{
    // A word wider than the label is not broken but cut at both sides, and a
    // second line taller than what is left of the tile is cut at the bottom:
    // the font shrinks until neither happens.
    const QRect box = m_title->contentsRect();
    const int flags = int(m_title->alignment()) | Qt::TextWordWrap;
    QFont font = m_titleFont;
    // A font is sized in pixels or in points, and pixelSize() is -1 for the latter; the loop must
    // shrink in the unit that is in use.
    const bool inPixels = font.pixelSize() > 0;
    const auto fits = [&](const QFont& candidate) {
        // Measured with the label's own alignment and wrapping, so the result matches how the
        // label breaks its lines.
        const QRect needed = QFontMetrics(candidate).boundingRect(box, flags, m_title->text());
        // A pixel to spare at the sides, where glyphs may reach past their advance.
        return needed.width() + 2 <= box.width() && needed.height() <= box.height();
    };
    // Stops at the first size that fits or at the smallest allowed size, which is then used even
    // if the text is still cut. This bound also ends the loop for a title that can never fit.
    while (!fits(font)) {
        if (inPixels) {
            if (font.pixelSize() <= SmallestTitlePixels)
                break;
            font.setPixelSize(font.pixelSize() - 1);
        } else {
            // The limit is in pixels, so a point size is compared through the pixel size that the
            // font really gets.
            if (QFontInfo(font).pixelSize() <= SmallestTitlePixels)
                break;
            font.setPointSizeF(font.pointSizeF() - 0.25);
        }
    }
    m_title->setFont(font);
}

void ActionView::configure()
{
    if (!m_action)
        return;
    m_title->setText(m_action->tileTitle());
    // The new text may need another size than the one fitted before.
    fitTitle();
    ActionImages::show(m_imageView, m_action->imageName);
    m_title->setFocusPolicy(Qt::NoFocus);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    m_actionButton->setHandlePrimaryTooltipOnHover(false);
    m_actionButton->setDisableHover(true);
}

void ActionView::setTileEnabled(bool enabled)
{
    const qreal alpha = enabled ? 1.0 : 0.5;
    WidgetAlpha::setAlpha(m_title, alpha);
    WidgetAlpha::setAlpha(m_imageView, alpha);
    // Only the button is disabled, not the tile itself, so enter and leave events still arrive and
    // the hover effects go on.
    m_actionButton->setEnabled(enabled);
}

bool ActionView::isTileEnabled() const
{
    // Also false while a parent widget is disabled, since Qt passes that state down.
    return m_actionButton->isEnabled();
}

void ActionView::setBackground(const QColor& colour)
{
    // An unchanged colour needs no repaint.
    if (m_background == colour)
        return;
    m_background = colour;
    update();
}

void ActionView::mouseEntered()
{
    // Set before the check, so a tile without an action still shows the hover colour.
    setBackground(Zovodazarize::actionViewBackgroundHover());
    if (!m_action)
        return;
    // The tile announces its tooltip whether or not its button is enabled.
    QVariantMap info;
    info.insert(QStringLiteral("tooltip"), m_action->tooltipText());
    info.insert(QStringLiteral("tag"), m_tag);
    NotificationCenter::defaultCenter().post(ActionNotifications::PrimaryTooltipUpdate, {}, info);
}

void ActionView::mouseExited()
{
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, m_textColor);
    m_title->setPalette(palette);
    setBackground(Zovodazarize::actionViewBackground());
    // The same notification with empty texts withdraws the tooltip; it is sent even when the tile
    // has no action.
    QVariantMap info;
    info.insert(QStringLiteral("tooltip"), QString());
    info.insert(QStringLiteral("tag"), QString());
    NotificationCenter::defaultCenter().post(ActionNotifications::PrimaryTooltipUpdate, {}, info);
}

void ActionView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    mouseEntered();
}

void ActionView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mouseExited();
}

void ActionView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPalette palette = m_title->palette();
    // Setting a palette schedules another repaint, so doing it on every paint could keep the tile
    // repainting without end.
    if (palette.color(QPalette::WindowText) != m_textColor) {
        palette.setColor(QPalette::WindowText, m_textColor);
        m_title->setPalette(palette);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal radius = Zovodazarize::mainWindowCornerRadius();
    path.addRoundedRect(QRectF(rect()), radius, radius);
    // Child widgets are painted after their parent, so this fill lies behind the image, title and
    // badge.
    painter.fillPath(path, m_background);
}
