#include "KivraNotificationView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int Width = 340;
constexpr int Height = 104;
constexpr int TickMs = 50;
} // namespace

KivraNotificationView::KivraNotificationView(const QString& title, const QString& message,
                                             std::function<void()> action, double timeout, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_fullTimeout(timeout),
      m_remainingTime(timeout), m_action(std::move(action))
{
    setObjectName(QStringLiteral("KivraNotificationView"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Width, Height);

    m_title = new QLabel(title, this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_message = new QLabel(message, this);
    m_message->setWordWrap(true);
    m_actionButton = new QPushButton(tr("Record"), this);
    m_closeButton = new QPushButton(QStringLiteral("✕"), this);
    m_closeButton->setFlat(true);
    m_closeButton->setFixedSize(22, 22);
    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setAutoFillBackground(true);
    QPalette palette = m_progress->palette();
    palette.setColor(QPalette::Window, QColor(0x32, 0x73, 0xCE));
    m_progress->setPalette(palette);
    m_progress->setGeometry(0, Height - 4, 0, 4);

    auto* heading = new QHBoxLayout;
    heading->addWidget(m_title, 1);
    heading->addWidget(m_closeButton);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(m_actionButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->addLayout(heading);
    layout->addWidget(m_message, 1);
    layout->addLayout(actions);

    connect(m_actionButton, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
        requestClose();
    });
    connect(m_closeButton, &QPushButton::clicked, this, &KivraNotificationView::requestClose);
    m_tick.setInterval(TickMs);
    connect(&m_tick, &QTimer::timeout, this, &KivraNotificationView::tick);
}

QString KivraNotificationView::title() const
{
    return m_title->text();
}

QString KivraNotificationView::message() const
{
    return m_message->text();
}

int KivraNotificationView::constraintProgressWidth() const
{
    return m_progress->width();
}

void KivraNotificationView::setConstraintProgressWidth(int width)
{
    m_progress->setGeometry(0, height() - 4, width, 4);
}

void KivraNotificationView::startDismissTimer()
{
    m_sinceTick.start();
    m_tick.start();
}

void KivraNotificationView::tick()
{
    m_remainingTime -= m_sinceTick.restart() / 1000.0;
    const double done = m_fullTimeout > 0 ? 1.0 - std::max(0.0, m_remainingTime) / m_fullTimeout : 1.0;
    setConstraintProgressWidth(int(width() * done));
    if (m_remainingTime <= 0) {
        m_tick.stop();
        requestClose();
    }
}

void KivraNotificationView::requestClose()
{
    m_tick.stop();
    if (onRequestClose)
        onRequestClose();
    else
        close();
}

void KivraNotificationView::enterEvent(QEnterEvent* event)
{
    if (m_tick.isActive())
        m_tick.stop();
    QWidget::enterEvent(event);
}

void KivraNotificationView::leaveEvent(QEvent* event)
{
    if (!m_closing && m_remainingTime > 0 && m_sinceTick.isValid())
        startDismissTimer();
    QWidget::leaveEvent(event);
}

void KivraNotificationView::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        m_closing = true;
        m_tick.stop();
        Q_EMIT windowWillClose();
    }
    QWidget::closeEvent(event);
}

void KivraNotificationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().mid().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
