#pragma once

#include <QString>

#include <memory>

class CameraRecordingWindow;
class QScreen;

// What the shell's recording commands need of the recording subsystem: the
// screen-recording controller, the camera-only window, the camera bubble and
// the recording-state tracker. Until that subsystem installs its own, the
// defaults answer that nothing runs and log each request. Main thread only.
class RecordingControl
{
public:
    enum RecordingType : int
    {
        Video = 0,
        Gif = 1
    };
    // Asks the running recording to pause or resume.
    static inline const QString PauseRequest = QStringLiteral("VeskUserRequestedRecordingPauseNotification");

    virtual ~RecordingControl() = default;

    // The screen-recording controller.
    virtual bool isRecording() const;
    virtual int recordingType() const;
    // A finished recording is still being converted or uploaded.
    virtual bool isProcessing() const;
    virtual void cancelRecording();
    virtual void setMeetingType(const QString& type);
    virtual void setRecordingSource(const QString& source);
    // Opens the recording intro, or pauses, resumes or finishes the running
    // recording; the sender is a campaign medium or PauseRequest.
    virtual void handleRecordKeysPressed(const QString& sender);
    // A full-screen recording of the screen (null: the one the subsystem
    // chooses), with or without the intro.
    virtual void handleImmediateFullScreenSelection(QScreen* screen, bool skipIntro);
    virtual void handleImmediateRegionSelection();
    virtual void setUsesCameraBubble(bool bubble);
    virtual bool usesCameraBubble() const;
    virtual void setAudioInput(const QString& microphone);
    virtual void changeAudioInputWithDevice(const QString& microphone);
    // Sound was heard on the microphone.
    virtual bool audioDetected() const;

    // The recording-state tracker.
    virtual void setIsRecordingInitiated(bool initiated);
    virtual bool noAudioDetectedAlertShown() const;
    // The floating control panel is the recording view in use.
    virtual bool usesFloatingControlPanel() const;

    // The camera bubble.
    virtual bool cameraBubbleIsFromRestart() const;
    virtual void startCameraBubblePreview();

    // The camera-only window controller; null when none can be made.
    virtual std::shared_ptr<CameraRecordingWindow> makeCameraRecordingWindow(bool startImmediately);
    // The first video capture device (/dev/video*), or empty without one.
    virtual QString defaultCameraDevice() const;
    // The system's default microphone (empty: the default source).
    virtual QString defaultAudioDevice() const;

    static RecordingControl& shared();
    // Installs the implementation; null puts the defaults back.
    static void install(std::shared_ptr<RecordingControl> control);
};
