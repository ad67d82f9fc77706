/*
 * Forwards permission queries to whichever manager is installed at that moment.
 */
#include "settings/VeskPermissionsCheck.h"

#include "settings/VeskPermissionsManager.h"

bool VeskPermissionsCheck::hasPermission(int type) const
{
    return VeskPermissionsManager::shared().hasPermission(type);
}
