/*
 * Passes the update-ready notification to the banner in use: the embedded one if it is alive,
 * otherwise one in a window made on demand. That window follows the signals of its banner, so it
 * is placed and shown, or hidden, with it. Both banners are held by QPointer, so a destroyed one
 * reads as null and the choice is made afresh.
 */
#include "notifications/UpdateBannerPresenter.h"

#include "notifications/UpdateAvailableView.h"
#include "notifications/VeskNotification.h"
#include "platform/NotificationCenter.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

UpdateBannerPresenter& UpdateBannerPresenter::shared()
{
    // Never deleted, so no widget is torn down by static destruction after the application object
    // is gone.
    static auto* presenter = new UpdateBannerPresenter();
    return *presenter;
}

UpdateBannerPresenter::UpdateBannerPresenter(QObject* parent) : QObject(parent) {}

UpdateBannerPresenter::~UpdateBannerPresenter() = default;

void UpdateBannerPresenter::start()
{
    // A second observer would handle each notification twice.
    if (m_started)
        return;
    m_started = true;
    NotificationCenter::defaultCenter().addObserver(
        VeskNotification::UpdateReadyNotification,
        [this](const Notification& notification) {
            // A notification without the key counts as an ordinary update, which can be deferred.
            updateReady(notification.userInfo.value(VeskNotification::IsSecurityUpdateKey, false).toBool());
        },
        this, NotificationCenter::Delivery::Queued);
}

void UpdateBannerPresenter::setEmbeddedBanner(UpdateAvailableView* banner)
{
    m_embedded = banner;
    // Deleting the window deletes its child banner too, which sets m_own to null. Passing a null
    // banner keeps the window, and banner() falls back to it.
    if (banner && m_window) {
        m_window.reset();
    }
}

UpdateAvailableView* UpdateBannerPresenter::banner()
{
    if (m_embedded)
        return m_embedded;
    if (!m_window) {
        m_window =
            std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_window->setObjectName(QStringLiteral("KivraUpdateBannerWindow"));
        m_window->setWindowTitle(QStringLiteral("Kivra"));
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_own = new UpdateAvailableView(m_window.get());
        layout->addWidget(m_own);
        QWidget* window = m_window.get();
        // The size is settled first because the position depends on the width. With an area
        // spanning x 0 to 1919 and a window 400 wide, the left edge lands at 1919 - 400 - 24 =
        // 1495.
        connect(m_own, &UpdateAvailableView::shownForUpdate, window, [window] {
            window->adjustSize();
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->availableGeometry();
                window->move(area.right() - window->width() - 24, area.top() + 24);
            }
            window->show();
        });
        connect(m_own, &UpdateAvailableView::hidden, window, &QWidget::hide);
    }
    return m_own;
}

// Does not go through banner(), which would make a window only to hide it.
void UpdateBannerPresenter::hideUpdatePanel()
{
    if (m_embedded)
        m_embedded->hideUpdatePanel();
    else if (m_own)
        m_own->hideUpdatePanel();
}

void UpdateBannerPresenter::updateReady(bool isSecurityUpdate)
{
    banner()->showForUpdate(isSecurityUpdate);
}
