#pragma once

#include "foundation/LaunchSteps.h"

#include <functional>
#include <memory>

class MeetingDetector;

class VeskStatusItemController;

// The launch steps this build can do itself: the delivered desktop notices,
// the taskbar entry, the upload controller (whose progress the status item follows) and the
// clean-up of old cached drops and of the temporary folders of ended uploads. The rest keep their defaults.
class KivraLaunchSteps final : public LaunchSteps
{
public:
    // statusItem answers the delegate's status item, made later in the launch.
    explicit KivraLaunchSteps(std::function<VeskStatusItemController*()> statusItem);
    ~KivraLaunchSteps() override;

    void clearRecentDocumentsAndDeliveredNotifications() override;
    // Keeps Kivra out of the taskbar, or gives it an entry (see Zovodazarize).
    void setURLCacheDiskCapacity(qint64 bytes) override;
    void setDockIconHidden(bool hidden) override;
    void startUploadController() override;
    // The screenshot-folder watcher that offers automatic upload.
    void beginListeningForScreenshots() override;
    void stopListeningForScreenshots() override;
    void clearOlderCachedDrops() override;
    // Removes scrolling-capture folders older than seven days, in the background.
    void clearStaleScrollingCaptures() override;
    void startStatusHeartbeat() override;
    void stopStatusHeartbeat(std::function<void()> completion) override;
    void applyLaunchAtLogin() override;
    // The automatic-upload folder check and its alert (VeskPreferencesValidator).
    bool isValidAutoUploadConfiguration() override;
    void launchInvalidAutoUploadDestinationAlert() override;
    // Makes the window of the drops list (hidden), whose list starts loading.
    void createMainWindow() override;
    // The signing-certificate check of the update flow.
    void validateCertificates() override;
    // Clears the update deferral and starts the automatic update check.
    void checkForUpdates() override;
    // The meeting detector, made on the first start and kept to the end: it
    // runs while the setting is on, the desktop lets Kivra act on other windows
    // and an account is signed in.
    void restartMeetingDetection() override;
    void stopMeetingDetection() override;
    MeetingDetector* meetingDetector() const { return m_detector.get(); }

private:
    void clearOlderShareHandovers();
    void ensureUpdateHost();

    std::function<VeskStatusItemController*()> m_statusItem;
    bool m_updateHostInstalled = false;
    std::unique_ptr<MeetingDetector> m_detector;
};
