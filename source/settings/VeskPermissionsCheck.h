#pragma once

#include "foundation/PermissionsCheck.h"

// The answer code below the settings reads (analytics traits): the
// permissions manager's. Installed by the shell at launch.
class VeskPermissionsCheck final : public PermissionsCheck
{
public:
    bool hasPermission(int type) const override;
};
