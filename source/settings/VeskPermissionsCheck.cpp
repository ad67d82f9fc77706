#include "VeskPermissionsCheck.h"

#include "VeskPermissionsManager.h"

bool VeskPermissionsCheck::hasPermission(int type) const
{
    return VeskPermissionsManager::shared().hasPermission(type);
}
