#pragma once

#include "PermissionsCheck.h"

// The permissions of this desktop: X11 lets every client read the screen,
// PulseAudio and V4L2 give the microphone and cameras without asking.
// Automation (replacing the installed copy in place) is granted when the
// install folder and its parent may be written; the rest is not granted.
class DesktopPermissions final : public PermissionsCheck
{
public:
    bool hasPermission(int type) const override;
};
