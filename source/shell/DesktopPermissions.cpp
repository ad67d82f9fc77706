#include "DesktopPermissions.h"

bool DesktopPermissions::hasPermission(int type) const
{
    return type == ScreenRecording || type == Microphone || type == Camera;
}
