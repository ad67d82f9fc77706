/*
 * Applies the launch-at-login setting at startup and on change. Both paths that switch it on in
 * setup() end in setLaunchAtLoginEnabled(), which stores the value, updates the desktop's entry
 * and then reports to analytics.
 */
#include "shell/VeskLaunchAtLoginHelper.h"

#include "foundation/KivraConstants.h"
#include "foundation/VeskPreferences.h"
#include "service/VeskSegmentClient.h"
#include "shell/LaunchAtLoginHelper.h"

void VeskLaunchAtLoginHelper::setup()
{
    if (VeskPreferences::launchAtLogin())
        setLaunchAtLoginEnabled(true, VeskSegmentEvent::Source::none());
    else
        setupPreferences();
}

void VeskLaunchAtLoginHelper::setupPreferences()
{
    // A stored value, even off, is the user's state and is left alone; only a missing key switches
    // the setting on.
    if (VeskPreferences::launchAtLoginKeyExist())
        return;
    setLaunchAtLoginEnabled(true, VeskSegmentEvent::Source::medium(KivraConstants::TrackCampaignMediumAuto));
}

void VeskLaunchAtLoginHelper::setLaunchAtLoginEnabled(bool enabled, const VeskSegmentEvent::Source& sender)
{
    VeskPreferences::setLaunchAtLogin(enabled);
    LaunchAtLoginHelper::launchAtLoginWithEnable(enabled);
    // The setting is stored and the event sent whatever the desktop made of it.
    if (const auto analytics = VeskSegmentClient::sharedClient())
        analytics->trackEventForCurrentUser(
            KivraConstants::TrackIdPreferencesLaunchAtLoginChanged,
            {{QStringLiteral("enabled"), enabled ? QStringLiteral("true") : QStringLiteral("false")}},
            sender);
}
