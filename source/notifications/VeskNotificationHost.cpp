/*
 * Carries out what a notice or alert asks of the application until another host is installed.
 * Drops, the main window and "orvane" addresses go through the shared command and window services,
 * other addresses go to the desktop, and requests without such a service are only logged.
 */
#include "notifications/VeskNotificationHost.h"

#include "foundation/CommandServices.h"
#include "foundation/WindowServices.h"
#include "platform/Log.h"

#include <QDesktopServices>

void VeskNotificationHost::openAnnotate(const VSKDropRef& drop)
{
    if (!drop || drop->slug().isEmpty()) {
        Log::info(QStringLiteral("[notifications] no drop to open in the editor"));
        return;
    }
    CommandServices::shared().annotate(drop->slug());
}

void VeskNotificationHost::retryLastUpload()
{
    Log::info(QStringLiteral("[notifications] retry of the last upload requested"));
}

void VeskNotificationHost::showMainWindow()
{
    WindowServices::shared().showMainWindow();
}

void VeskNotificationHost::showNotificationsPanel()
{
    // A virtual call, so a host that overrides only showMainWindow() has its own window shown
    // here.
    showMainWindow();
    Log::info(QStringLiteral("[notifications] in-app notifications panel requested"));
}

void VeskNotificationHost::openURL(const QUrl& url)
{
    if (url.scheme() == QLatin1String("orvane")) {
        CommandServices::shared().handleURL(url);
        return;
    }
    if (!QDesktopServices::openUrl(url))
        Log::error(QStringLiteral("[notifications] could not open %1").arg(url.toString()));
}
