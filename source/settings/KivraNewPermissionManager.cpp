/*
 * Builds the window around the permission screen and passes the screen's two signals on as its
 * own, so the application needs to know only the manager. Later shows reuse the same screen and
 * change its form in place.
 */
#include "settings/KivraNewPermissionManager.h"

#include "settings/KivraNewPermission.h"

namespace {
std::unique_ptr<KivraHostedWindow> permissionWindow(bool isRestricted)
{
    auto window = std::make_unique<KivraHostedWindow>(
        QSize(KivraNewPermissionManager::WindowWidth, KivraNewPermissionManager::WindowHeight));
    window->setContentView(new KivraNewPermission(isRestricted));
    return window;
}
} // namespace

KivraNewPermissionManager::KivraNewPermissionManager(bool isRestricted, QObject* parent)
    : KivraHostedWindowManager(permissionWindow(isRestricted), parent)
{
    KivraNewPermission* view = permissionView();
    connect(view, &KivraNewPermission::skipped, this,
            &KivraNewPermissionManager::hidePermissionsWindowRequested);
    connect(view, &KivraNewPermission::quitRequested, this, &KivraNewPermissionManager::quitRequested);
}

KivraNewPermission* KivraNewPermissionManager::permissionView() const
{
    return window() ? qobject_cast<KivraNewPermission*>(window()->contentView()) : nullptr;
}

void KivraNewPermissionManager::showKivraPermissionsWindowWithIsRestricted(bool isRestricted)
{
    if (!window())
        return;
    // The form is set before the window is shown, so the user does not see the previous text or
    // quit button first.
    if (KivraNewPermission* view = permissionView())
        view->setIsRestricted(isRestricted);
    showWindow();
}
