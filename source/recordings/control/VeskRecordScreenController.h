#pragma once

#include "foundation/PlatformError.h"
#include "livesegments/HLSManagerDelegate.h"
#include "platform/desktop/CaptureDevice.h"
#include "recordings/control/NonHLSManager.h"
#include "recordings/control/VeskRecordScreenWindow.h"
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"
#include "recordings/panels/VeskRecordingControlPanelViewDelegate.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivraMediaDetectionManager;
class KivraSCKHLSManager;
class QScreen;
class VSKCountDownLabel;
class VSKCountDownTimer;
class VeskRecordingScreenWindowController;
struct Notification;

// The screen recorder: from the request to record (shortcut, menu, panel,
// status item) through the area choice, the countdown, the capture (pause,
// resume, limit) to the finished movie and its road to the upload (video:
// MP4 export, "vi"; GIF: conversion, "gi"), with the error alerts and the
// failed uploads. It is the control panel's default delegate. Its state is the
// panel's: 0 idle, 1 ready (area chosen or countdown), 2 recording, 3 paused,
// 4 stopped, 5 limit reached. Main thread only.
class VeskRecordScreenController : public QObject,
                                   public NonHLSManagerDelegate,
                                   public HLSManagerDelegate,
                                   public VeskRecordingControlPanelViewDelegate
{
    Q_OBJECT
public:
    static inline const QString ActionButtonStateChange = QStringLiteral("VeskActionButtonStateChange");
    static inline const QString ActionButtonTag = QStringLiteral("VeskActionButtonTag");
    static inline const QString BusyTooltip =
        QStringLiteral("Please wait until your last recording finishes uploading.");
    static inline const QString UploadCancelledFromLogger =
        QStringLiteral("VeskUploadCancelledFromLoggerNotification");

    // What the recorder asks of the application; the shell installs them.
    struct Hooks
    {
        std::function<void()> screenRecordingFinished;
        std::function<void()> hideNotesWindow;
        // The status item's recording indicator: finish (or cancel during
        // the countdown) and show the camera.
        std::function<void(std::function<void()> finish, std::function<void()> enableWebcam)>
            showStatusIndicator;
        std::function<void()> hideStatusIndicator;
        std::function<void()> setStatusProcessing;
        // The main window hides the recording setup.
        std::function<void()> hideRecordingController;
        std::function<void()> startInstantRecording;
        // A clear message about a recording that failed (default: an alert).
        std::function<void(const QString& title, const QString& message)> showFailure;
        // Tests: where the movie goes instead of the upload (nullptr: upload).
        std::function<void(const QUrl& file, int recordingType)> uploadRecording;
        // Whether a recording takes the live segment upload (none: the
        // setting VeskPreferences::shouldUploadWithHLS).
        std::function<bool()> liveUpload;
        // A recording started (its first frame) and stopped (finished or
        // cancelled): the diagnostics logs.
        std::function<void()> recordingStarted;
        std::function<void()> recordingStopped;
    };
    static Hooks& hooks();

    static VeskRecordScreenController& sharedController();
    ~VeskRecordScreenController() override;

    // --- State
    int state() const { return m_state; }
    bool isRecording() const;
    int recordingType() const { return m_recordingType; }
    bool isProcessing() const { return m_isProcessing; }
    void setIsProcessing(bool processing);
    bool isCancelled() const { return m_cancelled; }
    QString meetingType() const { return m_meetingType; }
    void setMeetingType(const QString& type) { m_meetingType = type; }
    QString recordingSource() const { return m_recordingSource; }
    void setRecordingSource(const QString& source) { m_recordingSource = source; }

    // --- Shell commands
    void handleRecordKeysPressed(const QString& sender);
    void handleImmediateFullScreenSelection(QScreen* screen, bool skipIntro);
    void handleImmediateRegionSelection();
    void cancelRecording();
    // Pauses a running recording, resumes a paused one.
    void pauseRecording();
    void finishRecordingWithEventSource(const QString& source);
    void setWindowCamera(QWidget* window) { m_windowCamera = window; }
    QWidget* windowCamera() const { return m_windowCamera; }
    VeskRecordScreenWindow* currentWindow() const { return m_window; }
    void setAudioInput(const QString& microphone);
    void changeAudioInputWithDevice(const QString& microphone);
    QString audioInput() const { return m_audioInput; }
    bool audioDetected() const;

    // --- Panel delegate
    // A plain question: the capture runs (past setup and countdown).
    bool recordingStarted() const override;
    void recordingFromRestart(bool fromRestart) override;
    // Set while a restart reopens the recording (and its camera bubble).
    bool isFromRestart() const { return m_fromRestart; }
    void recordingPanelViewCancelButtonClicked() override;
    void recordingPanelViewMainButtonClicked() override;
    void recordingPanelViewFinishButtonClicked() override;
    void recordingPanelViewMicrophoneStateChanged(int state, bool wasUserInitiated) override;
    void recordingPanelViewCameraViewStateChanged(int state, int screen) override;
    void annotationsShowPicker(bool show) override;
    bool recordingIsWaitingToStart() const override;
    void setRecordedWithPIP(bool pip) override { m_recordedWithPIP = pip; }
    void recordingPanelViewCameraDidChangeForDevice(const std::optional<CaptureDevice>& device) override;
    void recordingPanelViewAudioDidChangeForDevice(const std::optional<CaptureDevice>& device) override;
    void recordingPanelViewFullScreenButtonClicked() override;
    void closeRecordingPanelView() override;
    // "startRecordingFromPanel": resumes when paused, else starts the pending
    // recording with the area of the recording window.
    void startRecordingFromPanel();

    // --- Drawing on the screen
    VeskRecordingAnnotationWindowController* annotationWindowController();
    void showAnnotateWindowWithEventSource(const QString& source);
    void hideAnnotateWindow();
    void setAnnotationsWindowKeyStatus(bool key);
    void setAnnotationsConfinementRect(const QRect& rect, QScreen* screen);

    // --- Engine observers
    void didStartRecording();
    void didStopRecording(const std::optional<PlatformError>& error);
    void videoRecordingFailed();
    void cancelRecordingFromLogger();
    void showRecordingErrorAlert(const PlatformError& error, bool hasMedia);

    // NonHLSManagerDelegate
    void nonHLSManagerDidFailToStart(NonHLSManager* manager, const QString& message) override;

    // --- Live segment upload
    // Whether the next recording is recorded live (the hook, else the setting).
    static bool shouldUseLiveUpload();
    // The live recorder of the current (or the last) live recording.
    KivraSCKHLSManager* liveRecorder() const { return m_hlsManager.get(); }
    // HLSManagerDelegate: shows the failure on the main thread.
    void didFailToStartRecordingWithHlsManager(KivraSCKHLSManager* manager,
                                               const std::optional<QString>& errorMessage) override;

    // The movie of a finished recording on its road to the upload.
    void processRecording(const QUrl& movie);
    // "annotated" of the finished event.
    QVariantMap trackFinishEvent(QVariantMap properties) const;

    // Tests: the countdown and recording folder.
    void setSaveDirectory(const QString& directory) { m_saveDirectory = directory; }
    VSKCountDownTimer* countDownTimer() const { return m_countDown; }
    VSKCountDownLabel* countDownLabel() const { return m_countDownLabel.get(); }
    NonHLSManager* fileRecorder() const { return m_recorder.get(); }
    void resetForTesting();
    // Tests: the length of one countdown second (0: a real second).
    static inline int countDownTickMs = 0;
    // How long an earlier live recorder is kept at most: cancelled, for its
    // drop's answer; finishing, for its last uploads.
    static constexpr int CancelledLiveRecorderLifetimeMs = 60 * 1000;
    static constexpr int FinishingLiveRecorderLifetimeMs = 30 * 60 * 1000;

signals:
    void stateChanged(int state);
    void processingChanged(bool processing);
    // The road of a finished recording ended: the uploaded (or failed) file.
    void recordingProcessed(const QUrl& file, bool succeeded);
    // A clear message for the user about a recording that could not start or failed.
    void recordingFailed(const QString& message);

private:
    // "the whole screen" for an empty area, else "x,y wxh" (the log's form).
    static QString captureDescription(const QRect& area);
    explicit VeskRecordScreenController(QObject* parent);
    void setState(int state);
    void postActionButtonStates(bool processingChanged);
    void openRecordingWindow(QScreen* screen, bool fullScreen);
    void closeRecordingWindow();
    void startPendingRecording(const QRect& area);
    void startCountDown();
    void startFileRecording();
    // Arms the watchdog of a file recording: no first frame by its time posts
    // that no video came. Disarmed on pause, armed again on resume.
    void scheduleMediaDetection();
    // The start after the countdown: live or into a movie file.
    void startRecordingMovie();
    void startRecordingWithHLS();
    void cancelRecordingTracked(bool trackCancel);
    void stopTimersAndMonitor();
    void limitReached();
    // Floating controls of the recorder's own, over its screen: for a region
    // recording placed where the user last left them (else outside the
    // region), for the limit at the default place, not stored.
    bool openOwnControls(bool userPlaced);
    // A region recording started without the control panel (record key,
    // tray, the setup's Select Region) shows one while it runs.
    void openRegionControls();
    // A recording started without the control panel (shortcut, status item)
    // gets one at its limit: the panel says so and offers the upgrade.
    bool openLimitControls();
    void closeOwnControls();
    void finishRecording(const QString& source);
    void failProcessing(const QUrl& file, const PlatformError& error);
    void handOver(const QUrl& file, int type);
    void resetRecordingState();
    void failToStart(const QString& message);

    std::unique_ptr<NonHLSManager> m_recorder;
    // Kept after its stop or cancel until the next live recording replaces it.
    std::shared_ptr<KivraSCKHLSManager> m_hlsManager;
    // Earlier live recorders, kept until their finish ends (or, cancelled, a
    // while for their drop's answer): a new recording never cuts them short.
    std::vector<std::shared_ptr<KivraSCKHLSManager>> m_retiringHlsManagers;
    void retireLiveRecorder(std::shared_ptr<KivraSCKHLSManager> recorder);
    bool m_liveStarted = false;
    QPointer<VeskRecordScreenWindow> m_window;
    QPointer<VeskRecordingScreenWindowController> m_ownControls;
    QPointer<QWidget> m_windowCamera;
    VSKCountDownTimer* m_countDown = nullptr;
    std::unique_ptr<VSKCountDownLabel> m_countDownLabel;
    QPointer<VeskRecordingAnnotationWindowController> m_annotationWindowController;
    std::unique_ptr<KivraMediaDetectionManager> m_mediaDetection;
    QString m_saveDirectory;
    QString m_meetingType;
    QString m_recordingSource;
    QString m_audioInput;
    QRect m_captureRect;
    QPointer<QScreen> m_screen;
    int m_state = 0;
    int m_recordingType = 0;
    bool m_isProcessing = false;
    bool m_cancelled = false;
    bool m_waitingToStart = false;
    // The media module loads for the first recording.
    bool m_loadingMedia = false;
    bool m_recordedWithPIP = false;
    bool m_fromRestart = false;
    bool m_fullScreen = false;
    qint64 m_startWaitMs = 0;
};
