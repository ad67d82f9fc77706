#pragma once

#include <memory>

class CameraRecordingWindow;

// Connects the recording setup and the camera-only recording to the shell:
// the setup's start (through the recording
// commands), the notes window, the camera-only preview, the account's plan
// and the error notices of the camera recording. Installed once at launch.
class RecordingSetupWiring
{
public:
    RecordingSetupWiring() = delete;
    static void install();
    static void uninstall();
    // The camera-only recording window the recording commands drive.
    static std::shared_ptr<CameraRecordingWindow> makeCameraRecordingWindow(bool startImmediately);
};
