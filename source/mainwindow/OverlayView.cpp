#include "OverlayView.h"

#include "Dispatch.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {
constexpr int IconSide = 32;
constexpr int MinimumWidth = 220;
}

OverlayView::OverlayView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The panel never takes the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(8);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(IconSide, IconSide);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(IconSide * 3, 6);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: 600;"));
    m_subMessageLabel = new QLabel(this);
    m_subMessageLabel->setAlignment(Qt::AlignCenter);
    m_subMessageLabel->setWordWrap(true);
    m_subMessageLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 200); font-size: 12px;"));
    m_subMessageLabel->setTextFormat(Qt::RichText);
    m_subMessageLabel->setOpenExternalLinks(true);

    layout->addWidget(m_iconLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_subMessageLabel);
    applyMessage();
}

OverlayView::~OverlayView() = default;

QString OverlayView::imageNameForIconType(int iconType)
{
    switch (iconType) {
    case IconDone:
        return QStringLiteral("overlay-done");
    case IconDrag:
        return QStringLiteral("overlay-drag");
    case IconFailed:
        return QStringLiteral("overlay-failed");
    case IconNetwork:
        return QStringLiteral("overlay-network");
    default:
        return {};
    }
}

void OverlayView::setMessage(const QString& message, int iconType, const QString& subMessage,
                             const QUrl& subMessageLink, bool isDraggable)
{
    QPointer<OverlayView> self(this);
    Dispatch::onMainThread([self, message, iconType, subMessage, subMessageLink, isDraggable] {
        if (!self)
            return;
        self->m_message = message;
        self->m_iconType = iconType;
        self->m_subMessage = subMessage;
        self->m_subMessageLink = subMessageLink;
        self->m_isDraggable = isDraggable;
        self->applyMessage();
    });
}

void OverlayView::applyMessage()
{
    const QString imageName = imageNameForIconType(m_iconType);
    m_spinner->setVisible(m_iconType == IconSpinner);
    m_iconLabel->setVisible(!imageName.isEmpty());
    if (!imageName.isEmpty())
        m_iconLabel->setPixmap(QPixmap(QStringLiteral(":/mainwindow/%1.svg").arg(imageName))
                                   .scaled(IconSide, IconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_messageLabel->setText(m_message);
    if (m_subMessageLink.isValid() && !m_subMessageLink.isEmpty())
        m_subMessageLabel->setText(QStringLiteral("<a style=\"color: white;\" href=\"%1\">%2</a>")
                                       .arg(m_subMessageLink.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                            m_subMessage.toHtmlEscaped()));
    else
        m_subMessageLabel->setText(m_subMessage.toHtmlEscaped());
    m_subMessageLabel->setVisible(!m_subMessage.isEmpty());
    adjustSize();
    resize(std::max(width(), MinimumWidth), height());
    centreInParent();
}

void OverlayView::centreInParent()
{
    if (QWidget* container = parentWidget())
        move((container->width() - width()) / 2, (container->height() - height()) / 2);
}

bool OverlayView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    else if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        centreInParent();
    }
    return QWidget::event(event);
}

bool OverlayView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centreInParent();
    return QWidget::eventFilter(watched, event);
}

void OverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
    painter.fillPath(panel, QColor(20, 20, 20, 225));
}
