/*
 * Default behaviour for the update flow where the application installs no host of its own.
 * Permissions, alerts and queueing go to the shared application services, and a derived host can
 * override each of these methods.
 */
#include "notifications/UpdateHost.h"

#include "foundation/PermissionsCheck.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QDesktopServices>

bool UpdateHost::hasPermission(int type) const
{
    return PermissionsCheck::shared().hasPermission(type);
}

void UpdateHost::requestPermission(int type, std::function<void(bool)> callback)
{
    // Reads the present state and asks the user nothing. The answer is taken now but delivered
    // later through the main queue, so the callback does not run inside this call. It must not be
    // empty, as it is called untested.
    const bool granted = hasPermission(type);
    Dispatch::asyncMain([callback = std::move(callback), granted] { callback(granted); });
}

void UpdateHost::runOnUpdateQueue(std::function<void()> work)
{
    Dispatch::background(std::move(work));
}

int UpdateHost::runAutomaticUpdatesAlert()
{
    KivraAlert alert;
    alert.setMessageText(QStringLiteral("Automatic updates"));
    alert.setInformativeText(
        QStringLiteral("Kivra would like to update your app automatically \nThis will keep "
                       "your app secure, bug-free, and with the latest features."));
    alert.addButtonWithTitle(QStringLiteral("Continue"));
    // Blocks until the alert is closed; the button's number goes back unchanged.
    return alert.runModal();
}

int UpdateHost::runResetPermissionsAlert(bool forUpdate)
{
    // The two factories hand over ownership, and the alert lives until its modal run has ended.
    const std::unique_ptr<KivraAlert> alert =
        forUpdate ? KivraAlert::resetPermissionsForUpdate() : KivraAlert::resetPermissions();
    return alert->runModal();
}

void UpdateHost::openURL(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

QString UpdateHost::serviceAddress() const
{
    return {};
}

qint64 UpdateHost::processId() const
{
    return QCoreApplication::applicationPid();
}
