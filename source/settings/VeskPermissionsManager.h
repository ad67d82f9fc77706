#pragma once

#include "settings/PermissionType.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The one place where Kivra asks what it may do (screen, microphone, camera,
// seamless updates, accessibility), asks for it, explains a missing permission
// and watches for a grant. The answers come from Permissions (the desktop's
// facts); nothing prompts, so a request answers the current state.
//
// Types are the PermissionType numbers (0 screen recording ... 5
// accessibility); gettingStarted is never held and every operation does
// nothing for it. The shared instance keeps the cached accessibility answer,
// read on first use and again at each activation of Kivra.
//
// Callbacks of requests run inside the call, on the calling thread. Main
// thread only.
class VeskPermissionsManager
{
public:
    // What the manager asks of the shell, which installs them at launch.
    struct Hooks
    {
        // A screen-capture request was answered with a grant.
        std::function<void()> screenPermissionGranted;
        // Opens the main window and answers it (null: none).
        std::function<QWidget*()> showMainWindow;
        // The new-permission window, restricted or not.
        std::function<void(bool restricted)> showPermissionsWindowRestricted;
        // Whether the permissions need a reset (a differently signed copy),
        // and the reset; filled by the update code.
        std::function<bool()> isNeedToResetPermissions;
        std::function<void()> resetPermissions;
    };
    static Hooks& hooks();

    struct PermissionTexts
    {
        QString title;
        QString message;
        QString paneAddress;
    };
    // Empty texts for gettingStarted and numbers out of range.
    static PermissionTexts texts(int type);

    static constexpr int PollIntervalMs = 1000;
    static constexpr int PollMaxTicks = 60;
    static constexpr int ScreenPollAwayTicks = 3;
    static constexpr int GrantedFollowUpDelayMs = 2000;

    virtual ~VeskPermissionsManager() = default;

    virtual bool hasPermission(int type) const;
    // Microphone and camera refused by the desktop.
    bool isDenied(int type) const;
    // Whether asking would still show the desktop's own prompt: never here.
    bool canShowSystemPrompt(int type) const;
    // The answer, also handed to the callback (not for gettingStarted).
    virtual bool requestPermission(int type, std::function<void(bool granted)> callback = {});
    bool requestScreenAccess();
    // Re-reads the accessibility answer (activation of Kivra).
    void refreshAccessibilityPermission();
    bool updateAccessibilityTrust(bool showPrompt);
    std::optional<bool> cachedAccessibilityTrusted() const { return m_cachedAccessibilityTrusted; }

    // The explanation alert first (OK requests, then opens the pane when the
    // answer is no); openSettings true opens the pane at once.
    void openPreferencePanel(int type) { openPreferencePanel(type, false); }
    void openPreferencePanel(int type, bool openSettings);
    // "OK"/"Cancel" alert on the main window, on the next turn of the event
    // loop; OK opens the pane, then calls settingsOpened.
    void showPermissionRequiredAlert(int type, std::function<void()> settingsOpened = {});
    // "OK"/"Cancel" alert with the given texts, a sheet on the window when it
    // is visible; OK requests, and the completion gets (granted,
    // promptDeclined) on the next turn of the event loop.
    void showPermissionRequestAlert(const QString& title, const QString& message, int type, QWidget* window,
                                    std::function<void(bool granted, bool promptDeclined)> completion);
    // Checks once a second until the grant (then the follow-up runs), 60
    // ticks, or for the screen three ticks without the settings on screen.
    void pollForPermission(int type, QWidget* window = nullptr);
    int runningPolls() const { return m_runningPolls; }
    // The desktop's own screenshot shortcuts: no switch is common to the
    // desktops, so only logged (with accessibility granted).
    void disableDefaultShortcuts(bool disable, std::function<void()> completion = {});

    static VeskPermissionsManager& shared();
    // Installs another manager (tests); null puts the shared one back.
    static void install(std::shared_ptr<VeskPermissionsManager> manager);

private:
    bool canReadOtherWindowNames() const;
    void presentPermissionAlertSheet(int type, std::function<void()> settingsOpened);
    void grantedFollowUp(int type, QPointer<QWidget> window);

    std::optional<bool> m_cachedAccessibilityTrusted;
    int m_runningPolls = 0;
};
