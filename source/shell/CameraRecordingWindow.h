#pragma once

#include <QString>
#include <QVariantMap>

class QWidget;

// The camera-only recording window as the shell drives it. The recording
// itself belongs to the recording subsystem; the shell only presses its
// buttons, places its window and hands it devices. Main thread.
class CameraRecordingWindow
{
public:
    // Idle (recorder not configured), ready (preview running, the main button
    // starts), recording, paused; Finishing and above: finishing or processing.
    enum State : int
    {
        Idle = 0,
        Ready = 1,
        Recording = 2,
        Paused = 3,
        Finishing = 4
    };

    virtual ~CameraRecordingWindow() = default;
    virtual int state() const = 0;
    virtual bool isStartPending() const = 0;
    virtual QWidget* window() const = 0;
    // Start, pause or resume.
    virtual void mainButtonClicked() = 0;
    virtual void finishButtonClicked() = 0;
    // Ends a running or pending recording without uploading anything and
    // closes the window.
    virtual void cancelRecording() = 0;
    virtual void configureRecorderWithDevice(const QString& camera) = 0;
    virtual QVariantMap recordingTypeProperties() const = 0;
    virtual void dismissPreviewKeepingControlsPanel() = 0;
    virtual void changeCameraToDevice(const QString& camera) = 0;
    virtual void changeAudioToDevice(const QString& microphone) = 0;
};
