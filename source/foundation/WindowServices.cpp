/*
 * Supplies log-only default bodies for three of the requests, so an implementer may leave them
 * out; shared() passes on whatever object ApplicationServices::shared() returns.
 */
#include "foundation/WindowServices.h"

#include "foundation/ApplicationServices.h"
#include "platform/Log.h"

void WindowServices::showPreferences(const QString& tab)
{
    Log::info(QStringLiteral("[notice] preferences requested at tab %1").arg(tab));
}

void WindowServices::visitHelpCenter()
{
    Log::info(QStringLiteral("[notice] help centre requested"));
}

void WindowServices::sendLogsToSupport()
{
    Log::info(QStringLiteral("[notice] sending the logs to support requested"));
}

WindowServices& WindowServices::shared()
{
    return ApplicationServices::shared();
}
