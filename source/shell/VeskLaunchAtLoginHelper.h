#pragma once

#include "service/VeskSegmentEvent.h"

// Keeps the launch-at-login entry in line with the "launchAtLogin" setting,
// switches it on at the first launch, and reports each change to analytics.
// Main thread only.
class VeskLaunchAtLoginHelper
{
public:
    // At launch: registers again when the setting is on; on the first launch
    // (no stored setting) switches it on with the source "auto"; a stored off
    // changes nothing.
    static void setup();
    static void setLaunchAtLoginEnabled(bool enabled, const VeskSegmentEvent::Source& sender);
    static void setupPreferences();
};
