#pragma once

#include <QPointer>
#include <QWidget>

#include "notifications/UserNotificationsViewController.h"

// The window that shows the in-app notification list until the main window
// hosts it: a new list controller at every opening, dropped at every closing.
// The main window does the same with its own content view: make a
// UserNotificationsViewController, add it pinned to the four edges (showing it
// asks for the first page), and to close hide it (which marks the notices
// viewed) and delete it later. Made on first use. Main thread only.
class UserNotificationsWindow : public QWidget
{
    Q_OBJECT

public:
    static UserNotificationsWindow& shared();

    // A toggle: closes the open panel, else opens a new one.
    void showNotificaitonsPanel();
    void hideNotificationsPanel();
    bool isPanelOpen() const { return m_controller; }
    UserNotificationsViewController* controller() const { return m_controller; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    UserNotificationsWindow();

    QPointer<UserNotificationsViewController> m_controller;
};
