/*
 * Puts the recording subsystem's controller behind the shell's abstract window interface, while
 * code that includes this header sees only a forward declaration of the controller.
 */
#pragma once

#include "shell/CameraRecordingWindow.h"

#include <memory>

class VeskCameraRecordingWindowController;

// The camera-only recording window as the shell drives it: the recording
// subsystem's window controller behind the shell's interface.
class CameraRecordingWindowAdapter final : public CameraRecordingWindow
{
public:
    explicit CameraRecordingWindowAdapter(bool startImmediately);
    ~CameraRecordingWindowAdapter() override;

    // Lent, not handed over: the adapter goes on owning the controller, so the pointer must not be
    // deleted or used after the adapter is gone.
    VeskCameraRecordingWindowController* controller() const { return m_controller.get(); }

    int state() const override;
    bool isStartPending() const override;
    QWidget* window() const override;
    void mainButtonClicked() override;
    void finishButtonClicked() override;
    void cancelRecording() override;
    void configureRecorderWithDevice(const QString& camera) override;
    QVariantMap recordingTypeProperties() const override;
    void dismissPreviewKeepingControlsPanel() override;
    void changeCameraToDevice(const QString& camera) override;
    void changeAudioToDevice(const QString& microphone) override;

private:
    // Set in the constructor and not replaced later, which is why the forwarding methods use it
    // without a null check.
    std::unique_ptr<VeskCameraRecordingWindowController> m_controller;
};
