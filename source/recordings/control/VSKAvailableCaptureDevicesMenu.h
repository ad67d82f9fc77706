#pragma once

#include "foundation/ui/controls/VSKMenuItem.h"
#include "platform/desktop/CaptureDevice.h"

#include <QList>

#include <functional>
#include <optional>

// The entries of a capture-device menu for one medium: the title "Microphone"
// or "Camera" (when devices exist or "None" is wanted), optionally "None", one
// entry per device (selected when it is the current one); for microphones,
// unless it serves a camera recording, "Audio Settings" with "Mute" (selected
// while sound is off; flips recording with sound) and, with the system-audio
// feature and not for a camera recording, "System Audio" with "ON" and "OFF"
// (store the setting and post "systemAudioStatusChanged" with true or false).
// Devices whose name or id holds "Aggregate" are left out; without access to
// the medium no device is listed. Main thread.
class VSKAvailableCaptureDevicesMenu
{
public:
    using DeviceLister = std::function<QList<CaptureDevice>(CaptureDevice::Medium)>;
    using AccessCheck = std::function<bool(CaptureDevice::Medium)>;

    VSKAvailableCaptureDevicesMenu(CaptureDevice::Medium mediaType, bool isCameraRecording,
                                   const std::optional<CaptureDevice>& currentDevice,
                                   bool includingNoneOption);

    QList<VSKMenuItemRef> items() const { return m_items; }
    QList<CaptureDevice> devices() const { return m_devices; }

    // Where devices and access come from; empty puts the system's back.
    static void setDeviceListerForTesting(DeviceLister lister);
    static void setAccessCheckForTesting(AccessCheck check);
    static QList<CaptureDevice> availableDevices(CaptureDevice::Medium mediaType);
    static bool hasAccess(CaptureDevice::Medium mediaType);

private:
    QList<VSKMenuItemRef> m_items;
    QList<CaptureDevice> m_devices;
};
