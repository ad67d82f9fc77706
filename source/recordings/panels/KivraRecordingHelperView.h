#pragma once

#include "platform/desktop/CaptureDevice.h"
#include "recordings/control/MicrophoneMonitorDelegate.h"
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"
#include "recordings/control/VeskHorizontalMonitorDotsView.h"

#include "foundation/ui/windows/KivraAlert.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

class CaptureDeviceWatcher;
class QAction;
class RecordingHelperViewDelegate;
class VeskRecordingHelperDelegate;

// The recording setup: mode (full screen, select region, camera only), video
// or GIF (from the stored HD setting), screen, camera and microphone, system
// audio, notes, the plan's limit and the start button. It keeps the choices
// in the settings, shows the camera bubble while the camera is on, and hands
// the final choice to its delegate. Main thread.
class KivraRecordingHelperView : public QWidget, public MicrophoneMonitorDelegate
{
    Q_OBJECT
public:
    enum Mode : int
    {
        FullScreen = 0,
        SelectRegion = 1,
        CameraOnly = 2
    };
    enum RecordingType : int
    {
        Video = 0,
        Gif = 1
    };

    // What reaches the application and the account; the shell fills them.
    struct Hooks
    {
        std::function<void()> showNotesWindow;
        std::function<void()> hideNotesWindow;
        std::function<void()> toggleNotesWindow;
        std::function<void(const QString& tab)> showPreferences;
        std::function<void()> upgradeAccount;
        std::function<void(const CaptureDevice&)> showCameraOnlyPreview;
        std::function<void()> dismissCameraOnlyPreview;
        std::function<void(const CaptureDevice&)> cameraOnlyPreviewChangeCamera;
        std::function<void(const std::optional<CaptureDevice>&)> cameraOnlyPreviewChangeAudio;
        // Paid account; the plan's limits in seconds (0: none); whether an account exists.
        std::function<bool()> isProAccount;
        std::function<bool()> hasAccount;
        std::function<int(bool gif)> recordingLimit;
        std::function<bool()> isLowDiskSpace;
        std::function<void(const QString& event, const QVariantMap& properties, const QString& source)> track;
        // An event for the usage and crash report service.
        std::function<void(const QString& event)> usageEvent;
    };
    static Hooks& hooks();

    explicit KivraRecordingHelperView(QWidget* parent = nullptr);
    ~KivraRecordingHelperView() override;

    RecordingHelperViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(RecordingHelperViewDelegate* delegate, VeskRecordingHelperDelegate* host);

    // Setup (what the interface file's loading does).
    void setUpView();
    void prepareView();
    void reloadScreens(bool selectCurrent);
    void initAudioMenu();
    void audioDeviceListChanged();
    void cameraDeviceListChanged();
    void reloadAudioViews();
    // A camera came or went: the camera list again; a camera where there was
    // none tells the panel's permission step.
    void camerasChanged();
    void loadAudioDevice();
    void loadVideoDevice();
    void updateSystemAudioRow();
    void updateNotesRow();
    void updateLimitsText(bool isGif);
    void setLimitsVisible(bool visible, bool clickable);
    void viewDidHide();

    // Choices.
    void selectScreen(QAction* entry);
    void selectMic(QAction* entry);
    void selectCam(QAction* entry);
    void toggleMuted(bool withSound);
    void toggleSystemAudio(bool enabled);
    void notesButtonChanged(bool on);
    void notesStateChanged();
    void upgradeClicked();
    void settingsButtonClicked();
    // The desktop's camera or sound settings, 0.1 s after the camera is
    // switched on (or the sound), with their usage events.
    void openCameraSettings();
    void openMicSettings();

    // Mode, format and camera preview.
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    int recordingType() const { return m_recordingType; }
    void recordingAreaControlUpdated(int tag);
    void loadRecordingFormat();
    void setGifMode(bool gif);
    void cameraButtonTapped();
    void updateCameraControls();
    void setCameraOn(bool on);
    void updateCameraPreview(bool on);
    void showCamPreviewIfNeeded();
    void hideCamPreviewIfNeeded();
    void dismissCameraOnlyPreviewIfNeeded();
    void cameraDeviceChanged(const std::optional<CaptureDevice>& camera);
    void updateRecordingPanel();
    void pushDevicesToPanel();

    // Permissions, checks and start.
    void enableMicAction();
    void enableCamAction();
    void requestMicrophoneAccessIfNeeded();
    void refreshMicPermissionIfChanged();
    void refreshCamPermissionIfChanged();
    void startRecordingClicked();
    void backButtonClicked();
    void showLowDiskSpaceAlert(std::function<void(bool)> completion);
    void showMicrophoneNotDetectedAlert(std::function<void(bool)> completion);

    // MicrophoneMonitorDelegate
    void noAudioDetected(std::function<void(bool)> completion) override;
    void microphoneAccessChanged(bool granted) override;

    // State, for the controller and tests.
    std::optional<CaptureDevice> audioDevice() const { return m_audioDevice; }
    std::optional<CaptureDevice> videoDevice() const { return m_videoDevice; }
    VeskCameraRecordingFloatingWindowController* windowCamera() const { return m_windowCamera; }
    bool showingWebCam() const { return m_showingWebCam; }
    bool deviceHasCams() const { return m_deviceHasCams; }
    QScreen* currentScreen() const { return m_currentScreen; }
    KivraAlert* notDetectedAlert() const { return m_notDetectedAlert; }
    KivraAlert* lowDiskSpaceAlert() const { return m_lowDiskSpaceAlert; }

    // The controls, for the controller and tests.
    QPushButton* startRecordingButton() const { return m_startButton; }
    QToolButton* screenList() const { return m_screenList; }
    QToolButton* audioDeviceList() const { return m_audioList; }
    QToolButton* cameraDeviceList() const { return m_cameraList; }
    QPushButton* audioPermissionButton() const { return m_audioPermissionButton; }
    QPushButton* videoPermissionButton() const { return m_videoPermissionButton; }
    QPushButton* camButton() const { return m_camButton; }
    QToolButton* camSettingsButton() const { return m_camSettingsButton; }
    QToolButton* micSettingsButton() const { return m_micSettingsButton; }
    QPushButton* modeButton(int tag) const;
    QLabel* recordTitle() const { return m_recordTitle; }
    QLabel* limitLabel() const { return m_limitLabel; }
    QLabel* limitUpgradeButton() const { return m_limitUpgrade; }
    QFrame* limitsBox() const { return m_limitsBox; }
    QWidget* screensRow() const { return m_screensRow; }
    QWidget* notesRow() const { return m_notesRow; }
    QWidget* systemAudioView() const { return m_systemAudioView; }
    QLabel* systemAudioLabel() const { return m_systemAudioLabel; }
    QCheckBox* notesSwitch() const { return m_notesSwitch; }
    VeskHorizontalMonitorDotsView* audioLevelView() const { return m_audioLevelView; }

    // The limit text for a limit in seconds ("2m", "10m"…); exposed for tests.
    static QString limitText(int seconds);
    // The silent-microphone error's domain.
    static inline const QString NoMicErrorDomain = QStringLiteral("Kivra.AudioRecordingError.noMic");

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildView();
    void addObservers();
    void removeObservers();
    void resetControls();
    void logStartButtonPlace();
    void applyStyle();
    void setButtonSelected(QPushButton* button, bool selected);
    void updateShortcutLabel();
    void startRecordingAfterDiskCheck();
    void startRecordingFollowup();
    void micGrantedFollowUp();
    void camGrantedFollowUp();
    void setSoundOnIfOff();
    void afterModeChange(int previous);
    QWidget* hostWindow() const;

    RecordingHelperViewDelegate* m_delegate = nullptr;
    VeskRecordingHelperDelegate* m_host = nullptr;
    QPointer<VeskCameraRecordingFloatingWindowController> m_windowCamera;
    QPointer<KivraAlert> m_notDetectedAlert;
    QPointer<KivraAlert> m_lowDiskSpaceAlert;
    QPointer<QScreen> m_currentScreen;
    std::optional<CaptureDevice> m_audioDevice;
    std::optional<CaptureDevice> m_videoDevice;
    int m_selectedIndex = FullScreen;
    int m_recordingType = Video;
    bool m_shouldSetInitialCameraPosition = true;
    bool m_deviceHasCams = false;
    bool m_showingWebCam = false;
    QList<int> m_observers;
    // Live while the setup shows: microphones and cameras that come and go.
    QPointer<CaptureDeviceWatcher> m_deviceWatcher;
    // The microphones the list showed last (logged when they change).
    QStringList m_listedMicrophones;

    QPointer<QLabel> m_recordTitle;
    QPointer<QPushButton> m_fullScreenButton;
    QPointer<QPushButton> m_selectRegionButton;
    QPointer<QPushButton> m_camOnlyButton;
    QPointer<QWidget> m_modeRow;
    QPointer<QWidget> m_screensRow;
    QPointer<QToolButton> m_screenList;
    QPointer<QWidget> m_cameraRow;
    QPointer<QPushButton> m_camButton;
    QPointer<QToolButton> m_cameraList;
    QPointer<QPushButton> m_videoPermissionButton;
    QPointer<QToolButton> m_camSettingsButton;
    QPointer<QToolButton> m_micSettingsButton;
    QPointer<QWidget> m_audioRow;
    QPointer<QToolButton> m_audioList;
    QPointer<QPushButton> m_audioPermissionButton;
    QPointer<VeskHorizontalMonitorDotsView> m_audioLevelView;
    QPointer<QWidget> m_systemAudioView;
    QPointer<QLabel> m_systemAudioLabel;
    QPointer<QWidget> m_notesRow;
    QPointer<QCheckBox> m_notesSwitch;
    QPointer<QFrame> m_limitsBox;
    QPointer<QLabel> m_limitLabel;
    QPointer<QLabel> m_limitUpgrade;
    QPointer<QLabel> m_limitProBadge;
    QPointer<QPushButton> m_startButton;
    QPointer<QLabel> m_startShortcut;
    QPointer<QPushButton> m_settingsButton;
    QPointer<QPushButton> m_backButton;
};
