/*
 * Draws the floating notice and runs its countdown. A repeating timer calls handleTick, which
 * works out the elapsed share from the clock, widens the bar and closes the notice once the share
 * is full. When the pointer enters, the time used so far is taken off m_remainingTime and the
 * timer stops; when it leaves, counting starts again from there. The action, the close button, the
 * timeout and the menu's first item end in closeSmooth, which asks the owner through
 * onRequestClose or closes the window itself; closeEvent then announces the close once.
 */
#include "notifications/KivraNotificationView.h"

#include "foundation/WindowServices.h"
#include "foundation/ui/style/ViewLayer.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/desktop/AllDesktops.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

namespace {

// One replacement clock shared by all notices; while it is empty, nowMs uses the steady timer.
std::function<qint64()>& testClock()
{
    static std::function<qint64()> clock;
    return clock;
}

QImage drawnImage(const QSize& size, const std::function<void(QPainter&)>& draw)
{
    // Twice the pixels with a device pixel ratio of 2 lets the draw function work in plain points:
    // a 210 x 30 picture is stored as 420 x 60 pixels.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

} // namespace

void KivraNotificationView::setClockForTesting(std::function<qint64()> nowMs)
{
    testClock() = std::move(nowMs);
}

qint64 KivraNotificationView::nowMs()
{
    if (testClock())
        return testClock()();
    // Started by the first call that gets here, so readings mean something only as differences
    // between each other. A change of the system's wall clock does not disturb the countdown.
    static QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return steady.elapsed();
}

KivraNotificationView::KivraNotificationView(const QString& title, const QString& message,
                                             std::function<void()> action, double timeout, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_action(std::move(action)), m_fullTimeout(timeout), m_remainingTime(timeout)
{
    setObjectName(QStringLiteral("KivraNotificationView"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing also deletes the view, so whoever keeps a pointer to it beyond the close needs a
    // guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    // The 8-point margin around the card and its rounded corners stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(WindowWidth, WindowHeight);
    const bool dark = Zovodazarize::isDarkMode();
    const QColor windowBackground = dark ? QColor(0x1E, 0x22, 0x2A) : QColor(0xFF, 0xFF, 0xFF);

    // The card: 8 points in from every edge.
    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("container"));
    m_container->setGeometry(CardInset, CardInset, WindowWidth - 2 * CardInset, WindowHeight - 2 * CardInset);
    ViewLayer* card = ViewLayer::of(m_container);
    card->setBackgroundColor(windowBackground);
    card->setCornerRadius(14);
    card->setMasksToBounds(true);

    m_titleLabel = new QLabel(title, m_container);
    QFont bold = m_titleLabel->font();
    bold.setPointSize(13);
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    m_titleLabel->setGeometry(15, 18 - 8, m_container->width() - 15 - 100, 18);
    m_messageLabel = new QLabel(message, m_container);
    QFont regular = m_messageLabel->font();
    regular.setPointSize(13);
    m_messageLabel->setFont(regular);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setMaximumHeight(QFontMetrics(regular).lineSpacing() * 2);
    // QRect::bottom() is the last row inside the rectangle, so + 1 is the first free row: the
    // title covers 10 to 27 and the message starts at 28.
    m_messageLabel->setGeometry(15, m_titleLabel->geometry().bottom() + 1,
                                m_container->width() - 15 - 8 - 150, QFontMetrics(regular).lineSpacing() * 2);
    QPalette secondary = m_messageLabel->palette();
    secondary.setColor(QPalette::WindowText, dark ? QColor(0xA9, 0xB4, 0xC4) : QColor(0x5A, 0x6B, 0x82));
    m_messageLabel->setPalette(secondary);

    // The action's background picture: the title area with the gear's end.
    const QSize backgroundSize(147 + 23 + 40, 30);
    auto* background = new QLabel(m_container);
    background->setObjectName(QStringLiteral("recordandtake"));
    background->setPixmap(QPixmap::fromImage(drawnImage(backgroundSize, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(0x2B, 0x34, 0x42) : QColor(0xF2, 0xF5, 0xF7));
        p.drawRoundedRect(QRectF(0, 0, backgroundSize.width(), backgroundSize.height()), 8, 8);
        p.setPen(QPen(dark ? QColor(0x8C, 0x9A, 0xAE) : QColor(0x5A, 0x6B, 0x82), 1.4));
        const QPointF gear(backgroundSize.width() - 18, backgroundSize.height() / 2.0);
        p.drawEllipse(gear, 5, 5);
        p.drawEllipse(gear, 1.8, 1.8);
        p.drawLine(QPointF(backgroundSize.width() - 36, 6), QPointF(backgroundSize.width() - 36, 24));
    })));
    // The card is 364 x 64 and the picture 210 x 30, which puts the picture at x = 364 - 8 - 210 =
    // 146 and y = (64 - 30) / 2 = 17. The icon and both buttons are placed relative to it.
    background->setGeometry(m_container->width() - 8 - backgroundSize.width(),
                            (m_container->height() - backgroundSize.height()) / 2, backgroundSize.width(),
                            backgroundSize.height());
    m_iconView = new QLabel(m_container);
    m_iconView->setObjectName(QStringLiteral("kivra_notification"));
    m_iconView->setPixmap(QPixmap::fromImage(drawnImage(QSize(20, 20), [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0x2A, 0x67));
        p.drawEllipse(QRectF(2, 2, 16, 16));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(7, 7, 6, 6));
    })));
    m_iconView->setGeometry(background->x() + 8, background->y() + (backgroundSize.height() - 20) / 2, 20,
                            20);

    m_actionButton = new QPushButton(ActionTitle, m_container);
    m_actionButton->setObjectName(QStringLiteral("actionButton"));
    m_actionButton->setFlat(true);
    m_actionButton->setFont(regular);
    m_actionButton->setGeometry(background->x() + 23, background->y(), 147, backgroundSize.height());
    m_actionButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
            .arg((dark ? QColor(Qt::white) : QColor(Qt::black)).name()));
    m_gearButton = new QPushButton(m_container);
    m_gearButton->setObjectName(QStringLiteral("gearButton"));
    m_gearButton->setFlat(true);
    m_gearButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Starts exactly at the divider painted into the picture: 146 + 210 - 36 = 320. A change to
    // the 36 here has to be made in the drawing too.
    m_gearButton->setGeometry(background->geometry().right() + 1 - 36, background->y(), 46,
                              backgroundSize.height());

    m_progressBar = new QWidget(m_container);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    ViewLayer::of(m_progressBar)->setBackgroundColor(QColor(0xC8, 0xCE, 0xD6));
    setConstraintProgressWidth(0);

    // Added last: it straddles the card's top-left corner, over everything.
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeMeetingNotification"));
    m_closeButton->setFlat(true);
    m_closeButton->setGeometry(0, 0, 23, 23);
    m_closeButton->setText(QStringLiteral("✕"));
    ViewLayer* closeLayer = ViewLayer::of(m_closeButton);
    closeLayer->setBackgroundColor(windowBackground);
    closeLayer->setCornerRadius(11.5);
    closeLayer->setBorderWidth(0.5);
    closeLayer->setBorderColor(QColor(0x40, 0x40, 0x40, 77));
    m_closeButton->hide();

    connect(m_actionButton, &QPushButton::clicked, this, &KivraNotificationView::runAction);
    connect(m_gearButton, &QPushButton::clicked, this, &KivraNotificationView::openSettingsMenu);
    connect(m_closeButton, &QPushButton::clicked, this, &KivraNotificationView::closePressed);
    // The interval only sets how often the bar is redrawn. Progress comes from the clock, so late
    // or dropped ticks do not lengthen the countdown.
    m_dismissTimer.setInterval(TickMs);
    connect(&m_dismissTimer, &QTimer::timeout, this, &KivraNotificationView::handleTick);
}

QString KivraNotificationView::title() const
{
    return m_titleLabel->text();
}

QString KivraNotificationView::message() const
{
    return m_messageLabel->text();
}

int KivraNotificationView::constraintProgressWidth() const
{
    return m_progressWidth;
}

void KivraNotificationView::setConstraintProgressWidth(int width)
{
    // The width is remembered apart from the widget, so constraintProgressWidth returns what was
    // last set.
    m_progressWidth = width;
    m_progressBar->setGeometry(0, m_container->height() - 3, width, 3);
}

void KivraNotificationView::startDismissTimer()
{
    // The steady clock can read 0 here, which is still a valid start; the optional is what tells
    // it from a countdown that never started. m_remainingTime is left alone, so a restart carries
    // on from the time that was left.
    m_lastStartTime = nowMs();
    m_dismissTimer.stop();
    m_dismissTimer.start();
}

void KivraNotificationView::handleTick()
{
    // Only while counting: a tick left over from before a pause changes nothing.
    if (m_isClosing || !m_lastStartTime || !m_progressConstraintActive || !m_dismissTimer.isActive())
        return;
    const double sinceStart = (nowMs() - *m_lastStartTime) / 1000.0;
    // Time used before the last pause plus time since the restart, over the whole. With a timeout
    // of 10 s, 6 s remaining and 1 s since the restart this is (10 - 6 + 1) / 10 = 0.5, a bar of
    // 182 on the 364 wide card. A timeout of zero or less counts as full and closes on the first
    // tick.
    double share = m_fullTimeout > 0 ? (m_fullTimeout - m_remainingTime + sinceStart) / m_fullTimeout : 1.0;
    share = std::min(share, 1.0);
    setConstraintProgressWidth(int(m_container->width() * share));
    if (share >= 1.0)
        closeSmooth();
}

void KivraNotificationView::mouseEntered()
{
    if (m_isClosing)
        return;
    m_closeButton->show();
    // The time is booked only while the timer runs, so a second enter without a leave does not
    // subtract it twice. Entering 4 s into a 10 s countdown leaves 6 s.
    if (m_lastStartTime && m_dismissTimer.isActive()) {
        m_remainingTime -= (nowMs() - *m_lastStartTime) / 1000.0;
        m_dismissTimer.stop();
    }
}

void KivraNotificationView::mouseExited()
{
    if (m_isClosing)
        return;
    m_closeButton->hide();
    startDismissTimer();
}

void KivraNotificationView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_hoverTracking)
        mouseEntered();
}

void KivraNotificationView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_hoverTracking)
        mouseExited();
}

void KivraNotificationView::runAction()
{
    if (m_isClosing)
        return;
    if (m_action)
        m_action();
    // Does nothing if the action has already closed the notice.
    closeSmooth();
}

void KivraNotificationView::closePressed()
{
    closeSmooth();
}

void KivraNotificationView::openSettingsMenu()
{
    if (m_isClosing)
        return;
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->addAction(tr("Open Kivra"), this, &KivraNotificationView::openKivra);
    m_menu->addSeparator();
    m_menu->addAction(tr("Change Notification Settings"), this, &KivraNotificationView::changeSettings);
    connect(m_menu, &QObject::destroyed, this, [this] { m_menu = nullptr; });
    // popup returns at once instead of blocking until a choice is made, so the event loop and the
    // countdown's ticks go on behind the open menu.
    m_menu->popup(m_gearButton->mapToGlobal(QPoint(0, 12)));
}

void KivraNotificationView::openKivra()
{
    WindowServices::shared().showMainWindow();
    closeSmooth();
}

void KivraNotificationView::changeSettings()
{
    // The notice stays and keeps counting down.
    WindowServices::shared().showPreferences(QStringLiteral("general"));
}

void KivraNotificationView::closeSmooth()
{
    if (m_isClosing)
        return;
    // Set before anything is closed: the calls below can lead back into this object, and
    // closeEvent and a repeated closeSmooth rely on the flag to see that the shutdown has begun.
    m_isClosing = true;
    m_dismissTimer.stop();
    m_hoverTracking = false;
    m_progressConstraintActive = false;
    if (m_menu)
        m_menu->close();
    // The owner's callback replaces the direct close, so an owner that sets it has to close the
    // window itself; otherwise the notice stays on screen with its countdown stopped.
    if (onRequestClose)
        onRequestClose();
    else
        close();
}

void KivraNotificationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // On every desktop, also beside full-screen windows.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        AllDesktops::apply(this);
}

void KivraNotificationView::closeEvent(QCloseEvent* event)
{
    // Reached with the flag unset when the window is closed directly, as when the centre replaces
    // a notice. The same shutdown is done here, so leftover ticks and hover events have no effect
    // on that route either.
    if (!m_isClosing) {
        m_isClosing = true;
        m_dismissTimer.stop();
        m_hoverTracking = false;
        m_progressConstraintActive = false;
    }
    // close() can be called more than once before the deferred deletion happens; the property
    // keeps the signal to a single emission.
    if (!property("willCloseSent").toBool()) {
        setProperty("willCloseSent", true);
        Q_EMIT windowWillClose();
    }
    QWidget::closeEvent(event);
}
