#pragma once

#include "platform/Dispatch.h"
#include "platform/desktop/CaptureDevice.h"

#include <functional>
#include <optional>

// What the floating recording control panel asks of whoever drives the
// recording: the screen recorder, the area-selection window and the camera
// recorder. The panel never starts or stops a capture itself.
//
// The pure operations are the ones every driver implements. The others have
// defaults that do nothing (recordingIsWaitingToStart answers false): a driver
// overrides only what it handles. All calls arrive on the main thread.
//
// A driver that is a QObject may be destroyed while a panel still names it:
// the panel notices and treats it as gone.
class VeskRecordingControlPanelViewDelegate
{
public:
    virtual ~VeskRecordingControlPanelViewDelegate() = default;

    // Whether the recording has really started (past setup and countdown). A
    // plain question: answering it changes nothing.
    virtual bool recordingStarted() const = 0;
    // Around a restart: true before the cancel that ends the current
    // recording, false 1 s after the new screen recording was started (only
    // when the camera was shown).
    virtual void recordingFromRestart(bool fromRestart) = 0;
    // Cancel the recording (also a pending start).
    virtual void recordingPanelViewCancelButtonClicked() = 0;
    // Toggles pause and resume.
    virtual void recordingPanelViewMainButtonClicked() = 0;
    // Finish the recording.
    virtual void recordingPanelViewFinishButtonClicked() = 0;
    // The microphone of a camera recording was muted (0) or switched on (1).
    virtual void recordingPanelViewMicrophoneStateChanged(int state, bool wasUserInitiated) = 0;
    // Never sent by the panel; the area-selection window and the camera
    // bubble use it.
    virtual void recordingPanelViewCameraViewStateChanged(int state, int screen) = 0;
    // The drawing tools were opened (true) or closed (false).
    virtual void annotationsShowPicker(bool show) = 0;

    // ---- Optional
    // On Escape: whether a start is pending (the countdown runs).
    virtual bool recordingIsWaitingToStart() const { return false; }
    virtual void setRecordedWithPIP(bool withPIP) { Q_UNUSED(withPIP); }
    // The chosen camera / microphone changed (none: no device).
    virtual void recordingPanelViewCameraDidChangeForDevice(const std::optional<CaptureDevice>& device)
    {
        Q_UNUSED(device);
    }
    virtual void recordingPanelViewAudioDidChangeForDevice(const std::optional<CaptureDevice>& device)
    {
        Q_UNUSED(device);
    }
    virtual void recordingPanelViewFullScreenButtonClicked() {}
    // The panel is closed before a recording started, or after a confirmed close.
    virtual void closeRecordingPanelView() {}
};

// Runs the work at once on the main thread, else queues it there; never waits.
inline void runOnMainThread(std::function<void()> work)
{
    Dispatch::onMainThread(std::move(work));
}
