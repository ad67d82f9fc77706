/*
 * Answers the shell's permission questions from PermissionsCheck and logs the requests for windows
 * it cannot open. A request shows no prompt: it reads the present answer and delivers it later
 * through the event loop. shared() gives the installed manager, or the defaults while none is
 * installed.
 */
#include "VeskPermissionsManager.h"

#include "Log.h"
#include "PermissionsCheck.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
std::shared_ptr<VeskPermissionsManager>& installed()
{
    static std::shared_ptr<VeskPermissionsManager> manager;
    return manager;
}
} // namespace

bool VeskPermissionsManager::hasPermission(int type) const
{
    return PermissionsCheck::shared().hasPermission(type);
}

void VeskPermissionsManager::requestPermission(int type, std::function<void(bool)> callback)
{
    // Read once, so the log and the callback agree even if the permission changes before the
    // callback runs.
    const bool granted = hasPermission(type);
    Log::info(QStringLiteral("[permissions] permission %1 requested: %2")
                  .arg(type)
                  .arg(granted ? QStringLiteral("granted") : QStringLiteral("refused")));
    // A zero timer runs after control returns to the event loop, so the caller can finish its own
    // set-up first. The application object as context puts the callback on its thread; an empty
    // callback is skipped, as calling it would throw.
    if (callback)
        QTimer::singleShot(0, QCoreApplication::instance(), [callback, granted] { callback(granted); });
}

void VeskPermissionsManager::openPreferencePanel(int type)
{
    Log::info(QStringLiteral("[permissions] settings page of permission %1: none on this desktop").arg(type));
}

void VeskPermissionsManager::refreshAccessibilityPermission()
{
    Log::info(QStringLiteral("[permissions] accessibility permission refreshed"));
}

void VeskPermissionsManager::showOnboarding()
{
    Log::info(QStringLiteral("[onboarding] onboarding window: not in this build"));
}

VeskPermissionsManager& VeskPermissionsManager::shared()
{
    static VeskPermissionsManager defaults;
    return installed() ? *installed() : defaults;
}

void VeskPermissionsManager::install(std::shared_ptr<VeskPermissionsManager> manager)
{
    installed() = std::move(manager);
}
