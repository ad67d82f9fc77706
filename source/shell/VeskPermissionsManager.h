#pragma once

#include <functional>
#include <memory>

// The onboarding and permission windows as the shell's commands use them.
// Screen capture on X11, the PulseAudio microphone and V4L2 cameras never ask
// the user, so the defaults answer PermissionsCheck (which grants those three
// once launch installed DesktopPermissions), call a request back with that
// answer, and log the windows they cannot open. Main thread only.
class VeskPermissionsManager
{
public:
    virtual ~VeskPermissionsManager() = default;

    virtual bool hasPermission(int type) const;
    // Calls back on the main thread, never inside the call.
    virtual void requestPermission(int type, std::function<void(bool granted)> callback);
    // The privacy settings page of the permission.
    virtual void openPreferencePanel(int type);
    virtual void refreshAccessibilityPermission();
    virtual void showOnboarding();

    static VeskPermissionsManager& shared();
    // Installs the implementation; null puts the defaults back.
    static void install(std::shared_ptr<VeskPermissionsManager> manager);
};
