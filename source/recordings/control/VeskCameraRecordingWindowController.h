#pragma once

#include "platform/desktop/CaptureDevice.h"
#include "recordings/panels/VeskRecordingControlPanelViewDelegate.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class CameraFrameSource;
class QLabel;
class VeskCameraRecorder;
class VeskRecordingControlPanel;

// The camera-only recording: a window with the camera's picture (the camera
// bubble) and, docked under it, the recording control panel that screen
// recordings use, driven through its delegate: start, pause and resume,
// finish, restart, close and cancel, the microphone's mute and the camera's
// mirror mode. The recorder writes the camera and microphone; a finished
// movie goes to the MP4 export and the upload. The shared recording timers
// count the recording's time and, on a plan with a time limit, stop it at the
// limit, where the panel offers the upgrade. States as VeskCameraRecorder
// (0 idle, 1 ready, 2 recording, 3 paused, 4 finishing). "startRecordingFromPanel"
// acts as the main button while the window is visible and ready. Main thread.
class VeskCameraRecordingWindowController : public QObject, public VeskRecordingControlPanelViewDelegate
{
    Q_OBJECT
public:
    // The panel overlaps the bottom of the camera's window by this much.
    static constexpr int PanelOverlap = 5;

    explicit VeskCameraRecordingWindowController(bool startImmediately, QObject* parent = nullptr);
    ~VeskCameraRecordingWindowController() override;

    int state() const;
    bool isStartPending() const { return m_startPending; }
    QWidget* window() const;
    VeskCameraRecorder* recorder() const { return m_recorder.get(); }
    CameraFrameSource* frameSource() const { return m_source.get(); }
    VeskRecordingControlPanel* controlPanel() const;
    // The window that holds the control panel, or null before the panel.
    QWidget* panelWindow() const { return m_panelWindow.data(); }
    // Whether the plan's time limit stopped the running recording.
    bool hasReachedTimeLimit() const { return m_limitReached; }

    // Whether a camera recording drives the panel (its delegate is one of
    // these controllers): the panel's "startRecordingFromPanel" is then the
    // camera recording's, not the screen recorder's or the setup's.
    static bool drivesPanel(const VeskRecordingControlPanel* panel);

    // Makes the control panel for this camera recording (once) and makes this
    // controller its delegate; the panel is docked under the camera window.
    // The recording setup's panel (the shared recording view), when there is
    // one, is reused: it moves under the camera window and goes back when the
    // camera window closes, so one panel shows.
    void initializeControlPanel();
    // Whether the panel is the one reused from the recording setup.
    bool reusesSharedPanel() const { return m_borrowed.has_value(); }
    // Puts the panel's window centred under the camera window, overlapping it
    // by PanelOverlap, inside the screen's visible area.
    void dockPanelBelowCamera();
    // Where the panel's window goes: centred (by centringWidth) under the
    // camera frame, kept inside the visible frame. Global coordinates.
    static QPoint dockedPanelOrigin(const QRect& cameraFrame, const QSize& panelWindowSize, int centringWidth,
                                    const QRect& visibleFrame);

    // Starts the camera preview; with startImmediately the recording starts as
    // soon as the first frame shows.
    void configureRecorderWithDevice(const QString& camera);
    QVariantMap recordingTypeProperties() const;
    // Stops the preview and hides the window; a running recording is left alone.
    void dismissPreviewKeepingControlsPanel();
    void changeCameraToDevice(const QString& camera);
    void changeAudioToDevice(const QString& microphone);
    // The recording reached the plan's time limit: it pauses and the panel
    // turns to its limit state (or finishes it when the prompt is off).
    void cameraRecordingDidReachTimeLimit();
    // Cancels a running or pending recording (nothing is uploaded) and closes
    // the windows.
    void cancelAndClose();
    // The message of the last failure, empty when none.
    QString lastError() const { return m_lastError; }

    // VeskRecordingControlPanelViewDelegate
    bool recordingStarted() const override;
    void recordingFromRestart(bool fromRestart) override;
    void recordingPanelViewCancelButtonClicked() override;
    // Start, pause or resume.
    void recordingPanelViewMainButtonClicked() override;
    void recordingPanelViewFinishButtonClicked() override;
    void recordingPanelViewMicrophoneStateChanged(int state, bool wasUserInitiated) override;
    void recordingPanelViewCameraViewStateChanged(int state, int screen) override;
    void annotationsShowPicker(bool show) override;
    bool recordingIsWaitingToStart() const override;
    void recordingPanelViewCameraDidChangeForDevice(const std::optional<CaptureDevice>& device) override;
    void recordingPanelViewAudioDidChangeForDevice(const std::optional<CaptureDevice>& device) override;
    void closeRecordingPanelView() override;

signals:
    void stateChanged(int state);
    void failed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void showFailure(const QString& message);
    void startRecordingFromPanel();
    void recorderStateChanged(int state);
    // The recorder's state as the shared recording-state tracker knows it.
    void pushViewState();
    void scheduleDock();
    void closeWindows();
    void releasePanel();
    // The shared recording view, taken over from its window; null when there
    // is none to take.
    VeskRecordingControlPanel* borrowSharedPanel();
    void giveBackSharedPanel(VeskRecordingControlPanel* panel);
    void updatePanelShape();
    void logPanelControls();

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<CameraFrameSource> m_source;
    std::unique_ptr<VeskCameraRecorder> m_recorder;
    QPointer<QLabel> m_preview;
    QPointer<QWidget> m_panelWindow;
    QPointer<VeskRecordingControlPanel> m_panel;
    QPointer<VeskRecordingControlPanel> m_previousView;
    // Where a reused panel came from.
    struct BorrowedPanel
    {
        QPointer<QWidget> parent;
        int index = 0;
        Qt::Alignment alignment;
        QPointer<QWidget> window;
        bool windowWasVisible = false;
        VeskRecordingControlPanelViewDelegate* delegate = nullptr;
        QPointer<QObject> delegateObject;
        bool delegateIsObject = false;
    };
    std::optional<BorrowedPanel> m_borrowed;
    // A recording ran in this window (the setup that lent the panel is gone).
    bool m_recorded = false;
    bool m_startImmediately = false;
    bool m_startPending = false;
    bool m_fromRestart = false;
    bool m_timing = false;
    bool m_limitReached = false;
    bool m_dockScheduled = false;
    bool m_mirrored = true;
    QString m_lastError;
    QString m_loggedControls;
};
