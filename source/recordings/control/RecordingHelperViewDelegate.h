#pragma once

#include "platform/desktop/CaptureDevice.h"

#include <QtGlobal>

#include <optional>

class VeskCameraRecordingFloatingWindowController;

// What the recording setup view hands to its controller.
class RecordingHelperViewDelegate
{
public:
    virtual ~RecordingHelperViewDelegate() = default;
    // mode: 0 full screen, 1 select region, 2 camera only; recordingType: 0 video, 1 GIF.
    virtual void startRecording(quint32 displayId, int mode, bool cameraEnabled, int recordingType,
                                const std::optional<CaptureDevice>& microphone,
                                const std::optional<CaptureDevice>& camera, bool startImmediately,
                                VeskCameraRecordingFloatingWindowController* cameraPreview) = 0;
    virtual void hideRecordingController(bool hideMainWindow) = 0;
};
