#pragma once

#include <memory>

// Whether the application holds a system permission now. The permissions code
// installs the real answer at launch; until then every permission counts as not
// granted.
class PermissionsCheck
{
public:
    // The permission types, as the permissions code numbers them.
    enum Type : int
    {
        ScreenRecording = 0,
        Microphone = 1,
        Camera = 2,
        Automation = 3
    };

    virtual ~PermissionsCheck() = default;
    virtual bool hasPermission(int type) const;

    static const PermissionsCheck& shared();
    // Replaces the answer; nullptr puts back the one that grants nothing.
    static void install(std::shared_ptr<PermissionsCheck> check);
};
