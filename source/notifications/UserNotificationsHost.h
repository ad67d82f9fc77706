#pragma once

#include "foundation/UserNotification.h"

#include <QList>

#include <functional>
#include <memory>

// What the in-app notification list needs of the application: the current
// list of notices that outlives every opening of the panel (kept by the
// application delegate), and the panel's toggle in the main window. The shell
// installs one; the default keeps the list in memory and shows the panel in
// UserNotificationsWindow. Main thread only.
class UserNotificationsHost
{
public:
    virtual ~UserNotificationsHost() = default;

    virtual QList<UserNotification> currentNotifications() const { return m_notifications; }
    // Always handed a new copy of the whole list.
    virtual void setCurrentNotifications(const QList<UserNotification>& notifications)
    {
        m_notifications = notifications;
    }
    // Opens the panel when closed, closes it when open.
    virtual void toggleNotificationsPanel();
    // Opens the panel unless it is open.
    virtual void showNotificationsPanel();

    // Where the panel opens: the main window once it hosts the list. Unset
    // parts fall back to UserNotificationsWindow.
    struct PanelPresenter
    {
        std::function<void()> toggle;
        std::function<bool()> isOpen;
    };
    static void setPanelPresenter(PanelPresenter presenter);

    static UserNotificationsHost& shared();
    // Installs the implementation; null puts the default back.
    static void install(std::shared_ptr<UserNotificationsHost> host);

private:
    QList<UserNotification> m_notifications;
};
