#include "UserNotificationsHost.h"

#include "UserNotificationsWindow.h"

namespace {
std::shared_ptr<UserNotificationsHost>& installed()
{
    static std::shared_ptr<UserNotificationsHost> host;
    return host;
}
} // namespace

void UserNotificationsHost::toggleNotificationsPanel()
{
    UserNotificationsWindow::shared().showNotificaitonsPanel();
}

void UserNotificationsHost::showNotificationsPanel()
{
    if (!UserNotificationsWindow::shared().isPanelOpen())
        UserNotificationsWindow::shared().showNotificaitonsPanel();
}

UserNotificationsHost& UserNotificationsHost::shared()
{
    static UserNotificationsHost fallback;
    return installed() ? *installed() : fallback;
}

void UserNotificationsHost::install(std::shared_ptr<UserNotificationsHost> host)
{
    installed() = std::move(host);
}
