#pragma once

#include "shell/RecordingControl.h"

#include <functional>

// The shell's view of the recording subsystem, answered by the screen recorder
// (VeskRecordScreenController) and the recording-view manager. Installed at
// launch by KivraRecordingWiring.
class KivraRecordingControl : public RecordingControl
{
public:
    bool isRecording() const override;
    int recordingType() const override;
    bool isProcessing() const override;
    void cancelRecording() override;
    void setMeetingType(const QString& type) override;
    void setRecordingSource(const QString& source) override;
    void handleRecordKeysPressed(const QString& sender) override;
    void handleImmediateFullScreenSelection(QScreen* screen, bool skipIntro) override;
    void handleImmediateRegionSelection() override;
    void setUsesCameraBubble(bool bubble) override { m_usesCameraBubble = bubble; }
    bool usesCameraBubble() const override { return m_usesCameraBubble; }
    void setAudioInput(const QString& microphone) override;
    void changeAudioInputWithDevice(const QString& microphone) override;
    bool audioDetected() const override;
    void setIsRecordingInitiated(bool initiated) override;
    bool noAudioDetectedAlertShown() const override;
    bool usesFloatingControlPanel() const override;
    // Whether the camera bubble was reopened by a restart of the recording.
    bool cameraBubbleIsFromRestart() const override;
    void startCameraBubblePreview() override;
    std::shared_ptr<CameraRecordingWindow> makeCameraRecordingWindow(bool startImmediately) override;
    // The system's default microphone (empty without a sound server); the
    // query waits at most DefaultAudioQueryMs.
    QString defaultAudioDevice() const override;
    static constexpr int DefaultAudioQueryMs = 1500;

    // The camera side installs how its camera-only window is made.
    static std::function<std::shared_ptr<CameraRecordingWindow>(bool)>& cameraWindowFactory();

private:
    bool m_usesCameraBubble = false;
};
