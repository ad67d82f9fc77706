/*
 * Turns down both screenshot requests with response 1 and leaves the results empty. Screenshot
 * also prints who asked, so a test can tell that the request came this far; PickColor prints
 * nothing.
 */
#include "support/portal/StandInScreenshot.h"

#include <cstdio>

StandInScreenshot::StandInScreenshot(QObject* parent) : QDBusAbstractAdaptor(parent) {}

uint StandInScreenshot::Screenshot(const QDBusObjectPath& handle, const QString& appId,
                                   const QString& parentWindow, const QVariantMap& options,
                                   QVariantMap& results)
{
    Q_UNUSED(handle);
    Q_UNUSED(parentWindow);
    Q_UNUSED(results);
    // A missing "interactive" option reads as false and prints "no".
    std::printf("portal: screenshot for \"%s\" (interactive %s) refused\n", qPrintable(appId),
                options.value(QStringLiteral("interactive")).toBool() ? "yes" : "no");
    std::fflush(stdout);
    return 1;
}

uint StandInScreenshot::PickColor(const QDBusObjectPath& handle, const QString& appId,
                                  const QString& parentWindow, const QVariantMap& options,
                                  QVariantMap& results)
{
    Q_UNUSED(handle);
    Q_UNUSED(appId);
    Q_UNUSED(parentWindow);
    Q_UNUSED(options);
    Q_UNUSED(results);
    return 1;
}
