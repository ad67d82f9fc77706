/*
 * Takes the setup view from permission prompts to a started recording. A click on start passes
 * through startRecordingClicked, startRecordingAfterDiskCheck and startRecordingFollowup, and each
 * stage may stop or put up a sheet whose answer resumes the chain later. The sheets are
 * asynchronous, so their callbacks hold the view through a QPointer and check it before touching
 * members. Two flags in RecordingViewManager remember across clicks which warnings were shown.
 * When a permission turns out to be granted, the devices are loaded, the controls refreshed and
 * the result pushed to the control panel, in that order.
 */
#include "recordings/panels/KivraRecordingHelperView.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/ModalWindows.h"
#include "platform/Log.h"
#include "platform/desktop/DisplayIdentity.h"
#include "platform/desktop/Permissions.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/RecordingHelperViewDelegate.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"
#include "recordings/control/VeskRecordingHelperDelegate.h"
#include "recordings/panels/VeskRecordingControlPanel.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {
Permissions::Status micStatus()
{
    return Permissions::shared().microphoneStatus();
}
Permissions::Status camStatus()
{
    return Permissions::shared().cameraStatus();
}

// Nothing prompts on this desktop: the request answers the current state.
// The settings address has no page here and is logged.
void presentPermissionSheet(QWidget* window, const QString& title, const QString& text,
                            const QString& address)
{
    auto alert = KivraAlert::alertWithMessage(title, QStringLiteral("OK"), {}, text);
    // Ownership leaves the smart pointer here because the sheet outlives this function; otherwise
    // the alert would be destroyed on return while still on screen.
    alert.release()->beginSheetModalForWindow(window, [address](int) {
        Log::info(QStringLiteral("[permissions] settings page not available here: ") + address);
    });
}
} // namespace

// Handles the three permission states: authorized goes straight to the follow-up, undetermined
// shows the explanation sheet, and the remaining states show the denial text.
void KivraRecordingHelperView::enableMicAction()
{
    const Permissions::Status status = micStatus();
    if (status == Permissions::Status::Authorized) {
        m_audioList->setEnabled(true);
        micGrantedFollowUp();
        return;
    }
    if (status == Permissions::Status::NotDetermined) {
        // No sound server answers: the request is refused.
        QPointer<KivraRecordingHelperView> self(this);
        // The sheet waits for the next event-loop pass, so the caller finishes its own work first.
        // afterModeChange, for example, still updates the panel after enableCamAction, which
        // defers in the same way.
        QTimer::singleShot(0, this, [self] {
            if (self)
                presentPermissionSheet(
                    self->hostWindow(), QStringLiteral("Mic permission required"),
                    QStringLiteral("This permission allows Kivra to use your microphone to record "
                                   "audio. You may need to restart the app for changes to take effect."),
                    QStringLiteral(
                        "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
        });
        return;
    }
    presentPermissionSheet(
        hostWindow(), QStringLiteral("Microphone access denied"),
        QStringLiteral("The sound server refuses Kivra. Check that PulseAudio (or PipeWire) lets "
                       "Kivra record, then try again."),
        QString());
}

void KivraRecordingHelperView::micGrantedFollowUp()
{
    if (m_host) {
        m_host->showWindow();
        m_host->showRecordingController();
    }
    setSoundOnIfOff();
    // A device already chosen is kept; loading happens only when there is none. The push to the
    // panel comes last so that it carries the loaded device.
    if (!m_audioDevice)
        loadAudioDevice();
    initAudioMenu();
    pushDevicesToPanel();
}

// Mirrors enableMicAction for the camera. It is also the stop for a camera-only recording without
// permission, reached from startRecordingAfterDiskCheck.
void KivraRecordingHelperView::enableCamAction()
{
    const Permissions::Status status = camStatus();
    if (status == Permissions::Status::Authorized) {
        m_cameraList->setEnabled(true);
        camGrantedFollowUp();
        return;
    }
    if (status == Permissions::Status::NotDetermined) {
        // No camera node exists: say so plainly.
        QPointer<KivraRecordingHelperView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                presentPermissionSheet(
                    self->hostWindow(), QStringLiteral("Camera permission required"),
                    QStringLiteral("This permission allows Kivra to use your camera to record "
                                   "video. You may need to restart the app for changes to take "
                                   "effect.\n\nNo camera is connected."),
                    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera"));
        });
        return;
    }
    presentPermissionSheet(hostWindow(), QStringLiteral("Camera access denied"),
                           QStringLiteral("Kivra cannot open the camera: its device node is not readable and "
                                          "writable for you (the \"video\" group)."),
                           QString());
}

void KivraRecordingHelperView::camGrantedFollowUp()
{
    if (m_host) {
        m_host->showWindow();
        m_host->showRecordingController();
    }
    // Has to precede updateCameraControls, which reads this preference to set the On/Off label and
    // decide about the bubble.
    VeskPreferences::setShowWebCam(true);
    if (micStatus() == Permissions::Status::Authorized)
        setSoundOnIfOff();
    if (!m_videoDevice)
        loadVideoDevice();
    updateCameraControls();
    pushDevicesToPanel();
    // Camera only was selected before permission existed, so its preview was not started then and
    // is started now, provided a device was found.
    if (m_selectedIndex == CameraOnly) {
        if (m_videoDevice)
            hooks().showCameraOnlyPreview(*m_videoDevice);
        updateRecordingPanel();
    }
    requestMicrophoneAccessIfNeeded();
}

void KivraRecordingHelperView::requestMicrophoneAccessIfNeeded()
{
    // Only a microphone never asked for is asked for; the answer here is the
    // state the sound server gives now.
    if (micStatus() != Permissions::Status::NotDetermined)
        return;
    if (micStatus() != Permissions::Status::Authorized)
        return;
    setSoundOnIfOff();
    if (!m_audioDevice)
        loadAudioDevice();
    initAudioMenu();
    pushDevicesToPanel();
}

// Uses the permission button as memory of the last known state: if access is authorized but the
// button has not been hidden, the grant is new and the follow-up work is due. isHidden reports
// only an explicit hide, so the test also works while the whole window is off screen.
void KivraRecordingHelperView::refreshMicPermissionIfChanged()
{
    if (micStatus() != Permissions::Status::Authorized || m_audioPermissionButton->isHidden())
        return;
    setSoundOnIfOff();
    if (!m_audioDevice)
        loadAudioDevice();
    initAudioMenu();
    pushDevicesToPanel();
}

// Works like the microphone variant. updateCameraControls hides the permission button, so the next
// call returns at once and cannot switch the webcam back on after the user turns it off. Unlike
// camGrantedFollowUp, it does not bring the window forward.
void KivraRecordingHelperView::refreshCamPermissionIfChanged()
{
    if (camStatus() != Permissions::Status::Authorized || m_videoPermissionButton->isHidden())
        return;
    VeskPreferences::setShowWebCam(true);
    if (micStatus() == Permissions::Status::Authorized)
        setSoundOnIfOff();
    if (!m_videoDevice)
        loadVideoDevice();
    updateCameraControls();
    initAudioMenu();
    pushDevicesToPanel();
}

void KivraRecordingHelperView::microphoneAccessChanged(bool granted)
{
    if (granted) {
        QPointer<KivraRecordingHelperView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->setUpView();
        });
    } else {
        // A refusal goes back through enableMicAction, which reads the status again and picks the
        // matching sheet.
        enableMicAction();
    }
}

void KivraRecordingHelperView::noAudioDetected(std::function<void(bool)> completion)
{
    showMicrophoneNotDetectedAlert(std::move(completion));
}

void KivraRecordingHelperView::startRecordingClicked()
{
    Log::info(QStringLiteral("[recording setup] Start recording clicked (enabled: %1)")
                  .arg(m_startButton->isEnabled() ? QStringLiteral("true") : QStringLiteral("false")));
    if (!m_startButton->isEnabled())
        return;
    // The warning appears once: its flag is set when the sheet opens and is not reset on refusal
    // here. If the user declines and clicks start again, the recording goes ahead without asking.
    if (hooks().isLowDiskSpace() && !RecordingViewManager::shared().lowDiskSpaceAlertShown()) {
        QPointer<KivraRecordingHelperView> self(this);
        showLowDiskSpaceAlert([self](bool proceed) {
            if (self && proceed)
                self->startRecordingAfterDiskCheck();
        });
        return;
    }
    startRecordingAfterDiskCheck();
}

void KivraRecordingHelperView::startRecordingAfterDiskCheck()
{
    // GIF never wants the camera, whatever the preference says.
    const bool wantsCamera =
        m_recordingType == Video && (m_selectedIndex == CameraOnly || VeskPreferences::shouldShowWebCam());
    if (wantsCamera && camStatus() != Permissions::Status::Authorized) {
        hideCamPreviewIfNeeded();
        // Camera only has nothing to record without permission, so it stops. Full screen and
        // region go on without a camera: with the webcam preference on but access denied,
        // cameraEnabled later comes out false.
        if (m_selectedIndex == CameraOnly) {
            enableCamAction();
            return;
        }
    }
    startRecordingFollowup();
}

void KivraRecordingHelperView::startRecordingFollowup()
{
    RecordingViewManager& manager = RecordingViewManager::shared();
    const bool video = m_recordingType == Video;
    // Stays empty unless access, the sound preference and video mode all agree, and an empty value
    // also skips the silence check below.
    std::optional<CaptureDevice> microphone;
    if (micStatus() == Permissions::Status::Authorized && VeskPreferences::shouldRecordWithSound() && video)
        microphone = m_audioDevice;
    // The silence warning applies to full-screen video with a microphone in use. Confirming it
    // calls this method again after 100 ms; the shown flag is then set, so the second pass skips
    // this block and does not loop.
    if (video && m_selectedIndex == FullScreen && microphone &&
        !VeskMicrophoneMonitor::shared().audioDetected() && !manager.noAudioDetectedAlertShown()) {
        Log::info(QStringLiteral("Audio not detected: ") + microphone->localizedName);
        AnalyticsReporter::shared().trackError({NoMicErrorDomain, 1, QString()},
                                               {{QStringLiteral("deviceName"), microphone->localizedName}});
        QPointer<KivraRecordingHelperView> self(this);
        showMicrophoneNotDetectedAlert([self](bool proceed) {
            if (!self || !proceed)
                return;
            if (self->m_host)
                self->m_host->hideWindowIgnoringSheet();
            QTimer::singleShot(100, self, [self] {
                if (self)
                    self->startRecordingFollowup();
            });
        });
        return;
    }
    // Must come before the start button is disabled, since hideCamPreviewIfNeeded leaves the
    // bubble running once the button is off.
    if (m_selectedIndex == SelectRegion)
        hideCamPreviewIfNeeded();
    if (m_selectedIndex == CameraOnly && m_host)
        m_host->videoDeviceChangedWithDevice(m_videoDevice);
    // Blocks a second start from another click and, from here on, keeps hideCamPreviewIfNeeded
    // from removing the bubble.
    m_startButton->setEnabled(false);
    const bool cameraEnabled =
        camStatus() == Permissions::Status::Authorized && VeskPreferences::shouldShowWebCam() && video;
    // For a region the recording is not yet marked as initiated at this point, as the area is
    // still to be selected.
    if (m_selectedIndex != SelectRegion)
        manager.setIsRecordingInitiated(true);
    quint32 displayId = 0;
    QAction* selected = nullptr;
    if (QMenu* menu = m_screenList->menu()) {
        // If several entries were checked, the last would win. With none checked the primary
        // screen is used, and without any screen the id stays 0.
        for (QAction* action : menu->actions())
            if (action->isChecked())
                selected = action;
    }
    if (selected)
        displayId = selected->data().toUInt();
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        displayId = DisplayIdentity::displayID(primary);
    Log::info(QStringLiteral("[helper] screenId: %1").arg(displayId));
    if (m_delegate)
        m_delegate->startRecording(displayId, m_selectedIndex, cameraEnabled, m_recordingType, microphone,
                                   m_videoDevice, false, m_windowCamera);
    if (m_host) {
        m_host->hideRecordingController();
        m_host->hideWindow();
    }
    // Raised after the host window is hidden, so that the bubble ends up on top of what remains.
    // Camera only does not use it.
    if (m_windowCamera && m_selectedIndex != CameraOnly) {
        QWidget* bubble = m_windowCamera->window();
        bubble->show();
        bubble->raise();
    }
    // Settings and editor windows leave the screen about to be recorded.
    QTimer::singleShot(0, qApp, [] { ModalWindows::sendModalWindowsToBack(); });
}

void KivraRecordingHelperView::backButtonClicked()
{
    if (m_delegate)
        m_delegate->hideRecordingController(false);
    viewDidHide();
}

void KivraRecordingHelperView::showLowDiskSpaceAlert(std::function<void(bool)> completion)
{
    QWidget* host = hostWindow();
    // One sheet at a time: a second request, or one without a host window, is answered with false
    // at once, which callers take as "do not start".
    if (!host || m_lowDiskSpaceAlert) {
        if (completion)
            completion(false);
        return;
    }
    m_lowDiskSpaceAlert = KivraAlert::lowDiskSpaceAlert().release();
    RecordingViewManager::shared().setLowDiskSpaceAlertShown(true);
    QPointer<KivraRecordingHelperView> self(this);
    m_lowDiskSpaceAlert->beginSheetModalForWindow(host, [self, completion](int response) {
        if (self)
            self->m_lowDiskSpaceAlert = nullptr;
        // Runs even if the view is gone, so a completion that uses the view needs its own guard,
        // as startRecordingClicked has. Only the first button counts as consent.
        if (completion)
            completion(response == KivraAlert::FirstButtonReturn);
    });
}

void KivraRecordingHelperView::showMicrophoneNotDetectedAlert(std::function<void(bool)> completion)
{
    QWidget* host = hostWindow();
    if (!host || m_notDetectedAlert) {
        if (completion)
            completion(false);
        return;
    }
    m_notDetectedAlert = KivraAlert::microphoneNotDetectedAlert().release();
    // Set when the sheet opens, so that the second pass of startRecordingFollowup finds it and
    // goes on.
    RecordingViewManager::shared().setNoAudioDetectedAlertShown(true);
    QPointer<KivraRecordingHelperView> self(this);
    m_notDetectedAlert->beginSheetModalForWindow(host, [self, completion](int response) {
        const bool proceed = response == KivraAlert::FirstButtonReturn;
        if (self)
            self->m_notDetectedAlert = nullptr;
        // Declining resets the flag, so the next start with a silent microphone warns again; the
        // low disk space warning keeps its flag instead.
        if (!proceed)
            RecordingViewManager::shared().setNoAudioDetectedAlertShown(false);
        if (completion)
            completion(proceed);
    });
}
