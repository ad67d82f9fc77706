/*
 * Keeps one top-level window and, inside it, one list controller per opening. The open state is
 * the m_controller pointer alone: the toggle reads it, and every way of closing, the title bar
 * included, runs through hideNotificationsPanel, which clears it.
 */
#include "notifications/UserNotificationsWindow.h"

#include "notifications/UserNotificationsViewController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

UserNotificationsWindow::UserNotificationsWindow() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("UserNotificationsWindow"));
    setWindowTitle(tr("Notifications"));
    resize(380, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

UserNotificationsWindow& UserNotificationsWindow::shared()
{
    static QPointer<UserNotificationsWindow> window;
    if (!window)
        window = new UserNotificationsWindow;
    return *window;
}

void UserNotificationsWindow::showNotificaitonsPanel()
{
    if (m_controller) {
        hideNotificationsPanel();
        return;
    }
    m_controller = new UserNotificationsViewController(this);
    layout()->addWidget(m_controller);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // With a 1920 wide area starting at 0, right() is 1919, so a 380 wide window lands at x =
        // 1515.
        move(area.right() - width() - 24, area.top() + 24);
    }
    show();
    raise();
}

void UserNotificationsWindow::hideNotificationsPanel()
{
    if (!m_controller)
        return;
    // Hiding marks the notices viewed; the controller may be inside one of its
    // own handlers, so it goes later.
    UserNotificationsViewController* controller = m_controller;
    // Cleared before hide(), so a nested call during the hide event returns at the check above and
    // isPanelOpen() is already false.
    m_controller = nullptr;
    controller->hide();
    layout()->removeWidget(controller);
    controller->deleteLater();
    hide();
}

void UserNotificationsWindow::closeEvent(QCloseEvent* event)
{
    hideNotificationsPanel();
    event->accept();
}
