#include "VeskWindowController.h"

#include "Log.h"

#include <QAction>

// Organisations and the settings menu. Until they are filled in, each entry
// point only logs.

void VeskWindowController::contextData()
{
    Log::info(QStringLiteral("[main window] contextData"));
}

void VeskWindowController::fetchClientSettings()
{
    Log::info(QStringLiteral("[main window] fetchClientSettings"));
}

void VeskWindowController::changeOrganization(QAction* entry)
{
    resetForOrganizationChange(entry);
}

void VeskWindowController::resetForOrganizationChange(QAction*)
{
    Log::info(QStringLiteral("[main window] resetForOrganizationChange (entry)"));
}

void VeskWindowController::resetForOrganizationChange(const QString&)
{
    Log::info(QStringLiteral("[main window] resetForOrganizationChange (id)"));
}

void VeskWindowController::resetForOrganizationChange(bool)
{
    Log::info(QStringLiteral("[main window] resetForOrganizationChange (stored)"));
}

void VeskWindowController::showContextMenu(QWidget*)
{
    Log::info(QStringLiteral("[main window] showContextMenu"));
}

bool VeskWindowController::validateMenuItem(QAction*) const
{
    return true;
}

void VeskWindowController::toggleAutouploadScreenshots(QObject*)
{
    Log::info(QStringLiteral("[main window] toggleAutouploadScreenshots"));
}

void VeskWindowController::changeEnvironment(QObject*)
{
    Log::info(QStringLiteral("[main window] changeEnvironment"));
}

void VeskWindowController::copyToken(QObject*)
{
    Log::info(QStringLiteral("[main window] copyToken"));
}

void VeskWindowController::invalidateToken(QObject*)
{
    Log::info(QStringLiteral("[main window] invalidateToken"));
}

void VeskWindowController::invalidateRefreshToken(QObject*)
{
    Log::info(QStringLiteral("[main window] invalidateRefreshToken"));
}
