#pragma once

#include "PermissionsCheck.h"

// The permissions of this desktop: X11 lets every client read the screen,
// V4L2 gives the cameras without asking, the microphone counts as granted while
// a sound server answers; the rest is not granted.
class DesktopPermissions final : public PermissionsCheck
{
public:
    bool hasPermission(int type) const override;
};
