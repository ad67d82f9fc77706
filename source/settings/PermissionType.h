#pragma once

#include <QString>

#include <optional>

// The permissions Kivra asks about, numbered as they cross the managers'
// interfaces. Each case has a raw string equal to its name; gettingStarted is
// a step of the onboarding list, never held and needing nothing.
enum class PermissionType : int
{
    screenRecording = 0,
    audio = 1,
    camera = 2,
    automation = 3,
    gettingStarted = 4,
    accessibility = 5
};

QString rawString(PermissionType type);
// No value for a string that names none of the six.
std::optional<PermissionType> permissionTypeFromString(const QString& raw);
// No value for a number out of range.
std::optional<PermissionType> permissionTypeFromInt(int value);
