#include "ActionView.h"

#include "ActionImages.h"
#include "ClickThroughTextField.h"
#include "NotificationCenter.h"
#include "VeskHoverButton.h"
#include "WidgetAlpha.h"
#include "Zovodazarize.h"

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
    m_actionButton->setGeometry(rect());
    m_actionButton->setStyleSheet(QStringLiteral("background: transparent; border: none;"));

    m_imageView = new QLabel(this);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_imageView->setGeometry((TileWidth - 28) / 2, 10, 28, 28);
    m_imageView->setAlignment(Qt::AlignCenter);

    m_title = new ClickThroughTextField(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setGeometry(2, 42, TileWidth - 4, 22);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title->setWordWrap(true);
    QFont font = m_title->font();
    font.setPointSizeF(9);
    m_title->setFont(font);

    m_newBadgeView = new QLabel(this);
    m_newBadgeView->setObjectName(QStringLiteral("newBadgeView"));
    m_newBadgeView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_newBadgeView->setGeometry(TileWidth - 30, 3, 27, 12);
    m_newBadgeView->setAlignment(Qt::AlignCenter);
    m_newBadgeView->setText(QStringLiteral("NEW"));
    m_newBadgeView->setStyleSheet(QStringLiteral(
        "background: #E8106A; color: white; border-radius: 4px; font-size: 7pt; font-weight: bold;"));
}

void ActionView::configure()
{
    if (!m_action)
        return;
    m_title->setText(m_action->tileTitle());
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
    m_actionButton->setEnabled(enabled);
}

bool ActionView::isTileEnabled() const
{
    return m_actionButton->isEnabled();
}

void ActionView::setBackground(const QColor& colour)
{
    if (m_background == colour)
        return;
    m_background = colour;
    update();
}

void ActionView::mouseEntered()
{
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
    if (palette.color(QPalette::WindowText) != m_textColor) {
        palette.setColor(QPalette::WindowText, m_textColor);
        m_title->setPalette(palette);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal radius = Zovodazarize::mainWindowCornerRadius();
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, m_background);
}
