#pragma once

#include <QString>

#include <functional>
#include <memory>

// The steps of the application's launch (and quit) whose work belongs to
// subsystems that may not be in this build yet: the delegate calls each in
// its place in the launch order, and the installed implementation does the
// work. Every default does the least the step asks and writes its log line,
// so the launch order stays the same whichever subsystems are present.
// Main thread only.
class LaunchSteps
{
public:
    static constexpr qint64 URLCacheDiskCapacity = 52428800; // 50 MiB

    virtual ~LaunchSteps() = default;

    // Clears the recent-documents list and the application's delivered
    // desktop notices.
    virtual void clearRecentDocumentsAndDeliveredNotifications();
    // Takes the desktop notices' clicks and asks for their permission.
    virtual void initUserNotifications();
    // The disk capacity of the shared URL cache (its memory capacity stays).
    virtual void setURLCacheDiskCapacity(qint64 bytes);
    // Without a taskbar entry when hidden (see VeskPreferences::shouldShowIconInDock).
    virtual void setDockIconHidden(bool hidden);
    // Makes the upload controller, which starts the automatic-upload monitors.
    virtual void startUploadController();
    // The application's Services entry ("Upload with Kivra").
    virtual void registerServicesProvider();
    // Watching the screenshot folder for automatic uploads.
    virtual void beginListeningForScreenshots();
    virtual void stopListeningForScreenshots();
    // The status heartbeat; the stop's completion runs once it stopped.
    virtual void startStatusHeartbeat();
    virtual void stopStatusHeartbeat(std::function<void()> completion);
    // Automatic upload is off, or its folder is set and not in the trash.
    virtual bool isValidAutoUploadConfiguration();
    virtual void launchInvalidAutoUploadDestinationAlert();
    // Creates the main window under the status item, unless it exists.
    virtual void createMainWindow();
    // Leftovers of earlier runs: stale scrolling captures and old cached drops.
    virtual void clearStaleScrollingCaptures();
    virtual void clearOlderCachedDrops();
    // Applies the stored launch-at-login setting.
    virtual void applyLaunchAtLogin();
    // Starts or stops meeting detection by the setting, the permission and the
    // account; stop ends it at quit.
    virtual void restartMeetingDetection();
    virtual void stopMeetingDetection();
    // Once per run with a valid account: the signing-certificate check.
    virtual void validateCertificates();
    // Clears the update deferral and starts the update check.
    virtual void checkForUpdates();

    static LaunchSteps& shared();
    // Installs the implementation; null puts the defaults back.
    static void install(std::shared_ptr<LaunchSteps> steps);
};
