/*
 * Default command handlers that only log what was asked, for implementations that do not override
 * them. shared() gives the installed application services, seen as this role.
 */
#include "foundation/CommandServices.h"

#include "foundation/ApplicationServices.h"
#include "platform/Log.h"

void CommandServices::takeScreenshot()
{
    Log::info(QStringLiteral("[notice] screenshot requested"));
}

void CommandServices::recordScreen(bool inHD)
{
    Log::info(QStringLiteral("[notice] screen recording requested (HD: %1)").arg(inHD ? "yes" : "no"));
}

void CommandServices::recordWebcam()
{
    Log::info(QStringLiteral("[notice] camera recording requested"));
}

void CommandServices::annotate(const QString& slug)
{
    Log::info(QStringLiteral("[notice] annotation requested: %1").arg(slug));
}

void CommandServices::openDropNamed(const QString& name)
{
    Log::info(QStringLiteral("[notice] drop named %1 requested").arg(name));
}

CommandServices& CommandServices::shared()
{
    // Converts to the base class, which is why the full ApplicationServices definition is included
    // here.
    return ApplicationServices::shared();
}
