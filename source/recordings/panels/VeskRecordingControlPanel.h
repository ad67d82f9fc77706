#pragma once

#include "foundation/ui/controls/VSKMenuItem.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "foundation/ui/windows/KivraAlertWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/CaptureDevice.h"
#include "recordings/control/MicrophoneMonitorDelegate.h"
#include "recordings/control/VeskHorizontalMonitorDotsView.h"
#include "recordings/panels/RecordingView.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>

#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class BezelDelegate;
class VeskMicrophoneMonitor;
class VeskRecordingControlPanelViewDelegate;

// The floating bar of controls that stays on screen while a screen or camera
// recording is prepared and runs: the control strip plus a drag handle, camera
// and microphone buttons, the microphone level, notes, close and upgrade
// controls on a rounded background. It drives the recording only through its
// delegate, the notification "startRecordingFromPanel" and the application
// (RecordingPanelHost). While recording the bar collapses to its handle, main
// button and pause button and opens again under the pointer. At the plan's
// limit it offers the upgrade and a prompt window beside the bar.
//
// There is one panel at a time; it lives in the panel window of the recording
// screen window controller. Main thread only.
class VeskRecordingControlPanel : public RecordingView, public MicrophoneMonitorDelegate
{
    Q_OBJECT

public:
    enum RecordingSource : int
    {
        SourceScreen = 0,
        SourceCamera = 1,
    };
    enum RecordingType : int
    {
        TypeVideo = 0,
        TypeGif = 1,
    };
    static constexpr qreal CornerRadius = 16;
    static constexpr int CollapseMs = 250;
    static constexpr int DelayedCollapseMs = 300;
    static constexpr int LevelThrottleMs = 5;
    static constexpr int PermissionPollMs = 1000;
    static constexpr int PermissionPollTicks = 120;
    static constexpr int RestartCameraDelayMs = 1000;
    static constexpr int EscapeKeyCode = 53;

    static QColor selectionColor();
    // The images of the microphone levels, quietest first.
    static const QStringList& micLevelImageNames();

    // Makes the panel (its setup runs first), then sets the delegate, the
    // source (screen or camera) and the type (0 video, else GIF).
    static VeskRecordingControlPanel*
    createPanelWithRecordingSource(int source, int type, VeskRecordingControlPanelViewDelegate* delegate,
                                   QWidget* parent = nullptr);
    explicit VeskRecordingControlPanel(QWidget* parent = nullptr);
    ~VeskRecordingControlPanel() override;

    void updatePanelWithRecordingSource(int source, int type);

    VeskRecordingControlPanelViewDelegate* delegate() const;
    void setDelegate(VeskRecordingControlPanelViewDelegate* delegate);

    std::optional<CaptureDevice> currentCam() const { return m_currentCam; }
    void setCurrentCam(const std::optional<CaptureDevice>& camera);
    std::optional<CaptureDevice> currentMic() const { return m_currentMic; }
    void setCurrentMic(const std::optional<CaptureDevice>& microphone);
    // The setup view may write the devices without updating the images.
    void setCurrentCamQuietly(const std::optional<CaptureDevice>& camera) { m_currentCam = camera; }
    void setCurrentMicQuietly(const std::optional<CaptureDevice>& microphone) { m_currentMic = microphone; }

    bool isVideoRecording() const { return m_isVideoRecording; }
    bool isCameraRecording() const { return m_isCameraRecording; }
    bool isMicMutedWhileRecording() const { return m_isMicMutedWhileRecording; }
    bool annotatePickerVisible() const { return m_annotatePickerVisible; }
    void setAnnotatePickerVisible(bool visible) { m_annotatePickerVisible = visible; }
    bool hasTransitionedToLimitReachedState() const { return m_hasTransitionedToLimitReachedState; }
    bool isEnabledNotificationBezel() const { return m_isEnabledNotificationBezel; }
    void setIsEnabledNotificationBezel(bool enabled) { m_isEnabledNotificationBezel = enabled; }
    bool isPanelEnabled() const { return m_isEnabled; }
    bool isCollapsed() const { return m_isCollapsed; }
    bool isCollapseAnimationInFlight() const { return m_isCollapseAnimationInFlight; }
    bool isMouseInsideControls() const { return m_isMouseInsideControls; }
    bool isUserDraggingWindow() const { return m_isUserDraggingWindow; }
    quint64 barAnimationGeneration() const { return m_barAnimationGeneration; }
    QList<QWidget*> viewsHiddenByCollapse() const;
    // The "Recording paused" notice on screen, or null.
    std::shared_ptr<BezelDelegate> bezelDelegate() const { return m_bezelDelegate; }

    // Controls of the bar.
    VeskHoverButton* cameraButton() const { return m_cameraButton; }
    VeskHoverButton* microphoneButton() const { return m_microphoneButton; }
    VeskHorizontalMonitorDotsView* audioMonitorPreview() const { return m_audioMonitorPreview; }
    QWidget* visualEffectsView() const { return m_visualEffectsView; }
    // What the panel draws (its bar; the whole panel without one) in the
    // coordinates of its parent window: the part a shaped window keeps.
    QRect drawnRectIn(const QWidget* window) const;
    QWidget* upgradeButtonView() const { return m_upgradeButtonView; }
    QWidget* upgradeView() const { return m_upgradeView; }
    QCheckBox* remindUpgradeSwitch() const { return m_remindUpgradeSwitch; }
    QWidget* remindUpgradeWindow() const { return m_remindUpgradeWindow; }
    QWidget* handleView() const { return m_handleView; }
    VeskHoverButton* closeButton() const { return m_closeButton; }
    QWidget* closeSeparator() const { return m_closeSeparator; }
    QWidget* notesSeparator() const { return m_notesSeparator; }
    QWidget* controlsClipView() const { return m_controlsClipView; }
    // The confirmation host and the alerts now on screen, or null.
    KivraAlertWindow* confirmationHostWindow() const { return m_confirmationHost; }
    KivraAlert* lowDiskSpaceAlert() const { return m_lowDiskSpaceAlert; }
    KivraAlert* notDetectedAlert() const { return m_notDetectedAlert; }
    KivraAlert* confirmationAlert() const { return m_confirmationAlert; }
    bool isPermissionPolling() const { return m_permissionPollTimer.isActive(); }

    // The panel window that holds the panel; null while the panel is a
    // window of its own or has none.
    QWidget* hostWindow() const;

    // ---- Placement
    // Unhides the panel, re-parents its window to the recording screen
    // window and puts it at its saved full-screen place.
    void configureForFullScreenRecording();
    void detachFromCameraWindow();
    void restoreToSavedFullScreenFrame();

    // ---- State
    void setRecordingState(int state) override;
    void setEnabled(bool enabled);
    void showPausedModal();
    // Hides the "Recording paused" notice when one is shown.
    void hidePausedModal();
    void collapseControls(bool animated, bool force);
    void expandControls(bool animated);
    int visibleControlsWidth();

    // ---- Images
    void updateCameraButtonImage();
    void updateMicrophoneButtonImage();
    void updateMicrophoneLevel(float level);
    void updateNotesButton();

    // ---- Actions (the controls' clicks)
    void startStopButtonClicked();
    void pauseButtonClicked();
    void resumeButtonClicked();
    void restartButtonClicked();
    void innerCancel();
    void closeClicked();
    void cameraButtonClicked();
    void selectCam(const VSKMenuItemRef& item);
    void micButtonClicked();
    void selectMic(const VSKMenuItemRef& item);
    void annotateButtonClicked();
    void cancelAnnotationMode();
    void toggleNotes();
    // The Escape key (key code 53) while the panel's window is visible.
    void handleEscapeKey();

    // The last device menu the panel popped up (kept until the next one).
    QMenu* lastDeviceMenu() const { return m_lastMenu; }

    // ---- Limit reached
    void transitionToLimitReachedState();
    void limitUpgradeButtonClicked();
    void upgradeButtonClicked();
    void showRemindUpgradeWindow();
    void closeUpgradeWindows();

    // MicrophoneMonitorDelegate: the level dots ask to say that no audio was
    // heard, and report the answer of a microphone access check.
    void noAudioDetected(std::function<void(bool)> completion) override;
    void microphoneAccessChanged(bool granted) override;

    // The microphone-not-detected and low-disk alerts (sheets on the panel's
    // window); the completion gets whether to go on.
    void showLowDiskSpaceAlert(std::function<void(bool)> completion);
    void showMicrophoneNotDetectedAlert(std::function<void(bool)> completion);

Q_SIGNALS:
    // The bar finished collapsing or expanding (animations included).
    void barAnimationFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildBar();
    void setupPanel();
    void observeNotifications();
    void applyCameraMicrophoneDefault();
    void updateAnnotationAvailability();
    void applyPanelEnabled(bool enabled);
    QList<QWidget*> keptViews() const;
    QList<QWidget*> viewsToHide() const;
    void reapplyCollapse();
    void hideForCollapse();
    void animateBarWidth(int target, quint64 generation, std::function<void()> completion);
    // The row keeps its full width while the bar animates.
    void keepStackWidth();
    void logMainButtonPlace();
    void pointerEnteredOrLeft(bool inside);
    void endWindowDrag();
    void monitorLevelChanged(const Notification& notification);
    void handleMonitorStopped();
    bool delegateRecordingStarted();
    bool pauseBeforeConfirmation();
    void runConfirmation(std::unique_ptr<KivraAlert> alert, std::function<void(bool confirmed)> answer);
    void finishRecording();
    void restartRecording();
    void enableCamera();
    void enableMicrophone();
    void toggleMicrophoneMute();
    void cameraPermissionAnswered(bool granted);
    void microphonePermissionAnswered(bool granted);
    void startPermissionPolling(int permissionType, const QString& notification);
    void popUpMenu(QMenu* menu, QWidget* button);
    // The camera's and the microphone's access: asks for the permission (the
    // answer reaches `answered` on the main thread), and after a refusal tells
    // that it is needed, then polls for it.
    void requestDevicePermission(int permissionType, void (VeskRecordingControlPanel::*answered)(bool));
    void showDevicePermissionRequired(int permissionType, const QString& notification);
    void teardown();
    bool microphoneAuthorized();
    bool cameraAuthorized() const;
    QWidget* makeSeparator(const QString& name);

    VeskRecordingControlPanelViewDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    bool m_annotatePickerVisible = false;
    VeskHoverButton* m_cameraButton = nullptr;
    VeskHoverButton* m_microphoneButton = nullptr;
    VeskHorizontalMonitorDotsView* m_audioMonitorPreview = nullptr;
    QWidget* m_visualEffectsView = nullptr;
    std::shared_ptr<BezelDelegate> m_bezelDelegate;
    std::optional<CaptureDevice> m_currentCam;
    std::optional<CaptureDevice> m_currentMic;
    bool m_hasTransitionedToLimitReachedState = false;
    VeskMicrophoneMonitor* m_monitor = nullptr;
    bool m_micLevelRecentlyUpdated = false;
    bool m_micAuthorized = false;
    QWidget* m_upgradeButtonView = nullptr;
    QPointer<QWidget> m_upgradeView;
    QCheckBox* m_remindUpgradeSwitch = nullptr;
    QPointer<QWidget> m_remindUpgradeWindow;
    QWidget* m_handleView = nullptr;
    VeskHoverButton* m_closeButton = nullptr;
    QWidget* m_closeSeparator = nullptr;
    QWidget* m_notesSeparator = nullptr;
    QPointer<KivraAlert> m_notDetectedAlert;
    QPointer<KivraAlert> m_lowDiskSpaceAlert;
    QPointer<KivraAlert> m_confirmationAlert;
    QPointer<KivraAlertWindow> m_confirmationHost;
    bool m_isVideoRecording = true;
    bool m_isCameraRecording = false;
    bool m_isMicMutedWhileRecording = false;
    bool m_isCollapsed = false;
    bool m_isMouseInsideControls = false;
    bool m_isUserDraggingWindow = false;
    bool m_dragEndMonitor = false;
    bool m_isCollapseAnimationInFlight = false;
    QList<QPointer<QWidget>> m_viewsHiddenByCollapse;
    bool m_widthFrozen = false;
    QWidget* m_controlsClipView = nullptr;
    quint64 m_barAnimationGeneration = 0;
    bool m_isEnabled = true;
    bool m_escKeyMonitor = false;
    bool m_isEnabledNotificationBezel = true;
    QTimer m_permissionPollTimer;
    int m_permissionPollTicks = 0;
    QPointer<QMenu> m_lastMenu;
    QPoint m_dragOffset;
    bool m_draggingByHandle = false;
};
