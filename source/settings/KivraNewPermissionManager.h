#pragma once

#include "settings/KivraHostedWindowManager.h"

class KivraNewPermission;

// Hosts the new-permission screen in its own borderless window (480 wide).
// Made with the screen's form (restricted or not), which it shows at once.
// The screen's close and quit buttons come out as signals for the
// application, which hides the window and drops this manager, or quits.
class KivraNewPermissionManager : public KivraHostedWindowManager
{
    Q_OBJECT
public:
    static constexpr int WindowWidth = 480;
    static constexpr int WindowHeight = 700;

    explicit KivraNewPermissionManager(bool isRestricted, QObject* parent = nullptr);

    // Switches the screen to the form and shows the same window again.
    virtual void showKivraPermissionsWindowWithIsRestricted(bool isRestricted);
    KivraNewPermission* permissionView() const;

Q_SIGNALS:
    // The user closed the screen ("permissionsSkiped" is stored).
    void hidePermissionsWindowRequested();
    void quitRequested();
};
