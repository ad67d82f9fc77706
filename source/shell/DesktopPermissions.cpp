#include "DesktopPermissions.h"
#include "UpdateInstallFolder.h"

bool DesktopPermissions::hasPermission(int type) const
{
    if (type == Automation)
        return UpdateInstallFolder::canReplaceInstalledCopy();
    return type == ScreenRecording || type == Microphone || type == Camera;
}
