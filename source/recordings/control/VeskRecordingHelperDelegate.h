#pragma once

#include "platform/desktop/CaptureDevice.h"

#include <optional>

// What the recording setup tells the window that hosts it.
class VeskRecordingHelperDelegate
{
public:
    virtual ~VeskRecordingHelperDelegate() = default;
    // Closes the setup inside the host.
    virtual void hideRecordingController() = 0;
    virtual void showRecordingController() = 0;
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual void hideWindowIgnoringSheet() = 0;
    // The screen row is hidden (true) or shown: the host adapts its height.
    virtual void resizeHeightConstraint(bool screenRowHidden) = 0;
    virtual void audioDeviceChangedWithDevice(const std::optional<CaptureDevice>& device) = 0;
    virtual void videoDeviceChangedWithDevice(const std::optional<CaptureDevice>& device) = 0;
    virtual bool isRecordingPanelEmbeddedElsewhere() const { return false; }
};
