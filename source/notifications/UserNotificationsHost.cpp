/*
 * Keeps the installed host and the panel presenter in two process-wide slots and falls back to
 * built-in behaviour where a slot is unset. showNotificationsPanel decides whether the panel is
 * open and leaves the opening to the virtual toggle, so an override of that applies here too.
 */
#include "notifications/UserNotificationsHost.h"

#include "notifications/UserNotificationsWindow.h"

namespace {
std::shared_ptr<UserNotificationsHost>& installed()
{
    static std::shared_ptr<UserNotificationsHost> host;
    return host;
}

UserNotificationsHost::PanelPresenter& presenter()
{
    static UserNotificationsHost::PanelPresenter installed;
    return installed;
}
} // namespace

void UserNotificationsHost::setPanelPresenter(PanelPresenter panelPresenter)
{
    presenter() = std::move(panelPresenter);
}

void UserNotificationsHost::toggleNotificationsPanel()
{
    if (presenter().toggle)
        presenter().toggle();
    else
        UserNotificationsWindow::shared().showNotificaitonsPanel();
}

void UserNotificationsHost::showNotificationsPanel()
{
    const bool open =
        presenter().isOpen ? presenter().isOpen() : UserNotificationsWindow::shared().isPanelOpen();
    if (!open)
        toggleNotificationsPanel();
}

UserNotificationsHost& UserNotificationsHost::shared()
{
    static UserNotificationsHost fallback;
    // The reference does not keep the host alive, so do not hold it across a later install.
    return installed() ? *installed() : fallback;
}

void UserNotificationsHost::install(std::shared_ptr<UserNotificationsHost> host)
{
    installed() = std::move(host);
}
