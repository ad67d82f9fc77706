#pragma once

#include "CaptureDevice.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class CameraFrameSource;
class QLabel;
class QPushButton;
class VeskCameraRecorder;

// The camera-only recording window: the camera's picture with a start/pause
// button, a finish button and the running time. Its recorder writes the
// camera and microphone; a finished movie goes to the MP4 export and the
// upload. States as VeskCameraRecorder (0 idle, 1 ready, 2 recording,
// 3 paused, 4 finishing). "startRecordingFromPanel" acts as the main button
// while the window is visible and ready. Main thread.
class VeskCameraRecordingWindowController : public QObject
{
    Q_OBJECT
public:
    explicit VeskCameraRecordingWindowController(bool startImmediately, QObject* parent = nullptr);
    ~VeskCameraRecordingWindowController() override;

    int state() const;
    bool isStartPending() const { return m_startPending; }
    QWidget* window() const;
    VeskCameraRecorder* recorder() const { return m_recorder.get(); }
    CameraFrameSource* frameSource() const { return m_source.get(); }

    // Start, pause or resume.
    void recordingPanelViewMainButtonClicked();
    void recordingPanelViewFinishButtonClicked();
    void recordingPanelViewCancelButtonClicked();
    // Starts the camera preview; with startImmediately the recording starts as
    // soon as the first frame shows.
    void configureRecorderWithDevice(const QString& camera);
    QVariantMap recordingTypeProperties() const;
    // Stops the preview and hides the window; a running recording is left alone.
    void dismissPreviewKeepingControlsPanel();
    void changeCameraToDevice(const QString& camera);
    void changeAudioToDevice(const QString& microphone);
    // The panel of the recording view answers.
    bool recordingStarted() const;
    // The recording reached the plan's time limit.
    void cameraRecordingDidReachTimeLimit();
    // The message of the last failure, empty when none.
    QString lastError() const { return m_lastError; }

signals:
    void stateChanged(int state);
    void failed(const QString& message);

private:
    void buildWindow();
    void refreshControls();
    void showFailure(const QString& message);
    void startRecordingFromPanel();

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<CameraFrameSource> m_source;
    std::unique_ptr<VeskCameraRecorder> m_recorder;
    QPointer<QLabel> m_preview;
    QPointer<QLabel> m_time;
    QPointer<QPushButton> m_mainButton;
    QPointer<QPushButton> m_finishButton;
    bool m_startImmediately = false;
    bool m_startPending = false;
    QString m_lastError;
    int m_panelObserver = 0;
};
