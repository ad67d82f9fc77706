// The camera and microphone buttons: their menus, the access requests and the
// poll after the user was sent to the settings, and the microphone mute of a
// camera recording.
#include "recordings/panels/VeskRecordingControlPanel.h"

#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "platform/Log.h"
#include "platform/desktop/AudioDevices.h"
#include "recordings/RecordingNotifications.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/CameraDevices.h"
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"
#include "recordings/control/VeskDeviceSelectionMenu.h"
#include "recordings/panels/VeskRecordingControlPanelViewDelegate.h"
#include "settings/PermissionType.h"
#include "settings/VeskPermissionsManager.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

namespace {

// Compared with the identifiers of the menu entries in selectCam() and selectMic(), so the
// spelling must match the menu's.
const QString NoneIdentifier = QStringLiteral("none");
const QString SystemAudioIdentifier = QStringLiteral("SystemAudio");

// No device becomes an invalid QVariant, the same as the default object of post(), so listeners
// see "no device" in one form.
QVariant deviceObject(const std::optional<CaptureDevice>& device)
{
    return device ? QVariant::fromValue(*device) : QVariant();
}

void post(const QString& name, const QVariant& object = {})
{
    NotificationCenter::defaultCenter().post(name, object);
}

// The stored camera wins if it can still be found. With nothing stored, or with that camera gone,
// the default is used, which may itself be empty.
std::optional<CaptureDevice> storedCameraOrDefault()
{
    const QString stored = VeskPreferences::lastCameraId();
    if (!stored.isEmpty())
        if (std::optional<CaptureDevice> device = CameraDevices::camera(stored))
            return device;
    return VeskCameraRecordingFloatingWindowController::defaultCameraDevice();
}

// The same order for the microphone: the stored one if it is found, otherwise the default, which
// may be empty.
std::optional<CaptureDevice> storedMicrophoneOrDefault()
{
    const QString stored = VeskPreferences::lastAudioID();
    if (!stored.isEmpty())
        if (std::optional<CaptureDevice> device = AudioDevices::microphone(stored, 1500))
            return device;
    return AudioDevices::defaultMicrophone(1500);
}

// A device menu: the entry chosen goes to `select`; the entries `locked`
// answers true for are shown disabled.
QMenu* deviceMenu(const VeskDeviceSelectionMenu::Options& options, QWidget* parent,
                  std::function<void(const VSKMenuItemRef&)> select,
                  const std::function<bool(const VSKMenuItemRef&)>& locked)
{
    // `select` is moved into the handler because it is called after this function has returned.
    // `locked` is needed only during the loop below, so a reference is enough.
    QMenu* menu = VeskDeviceSelectionMenu::menu(
        options,
        [select = std::move(select)](QAction* chosen) { select(VeskDeviceSelectionMenu::itemOf(chosen)); },
        parent);
    for (QAction* action : menu->actions()) {
        const VSKMenuItemRef item = VeskDeviceSelectionMenu::itemOf(action);
        // Actions without an item behind them are skipped, so `locked` may use its argument
        // without a null check.
        if (item && locked(item))
            action->setEnabled(false);
    }
    return menu;
}

} // namespace

// Keeps one menu at a time and discards the previous one when the next opens. popup() returns at
// once, so the menu has to live on after this call; deleteLater() spares one that is still
// handling its own action.
void VeskRecordingControlPanel::popUpMenu(QMenu* menu, QWidget* button)
{
    if (m_lastMenu && m_lastMenu != menu)
        m_lastMenu->deleteLater();
    m_lastMenu = menu;
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// The answer is passed on to the main thread before the panel is touched. The panel is checked
// there and not earlier, since it may be destroyed while the request is open.
void VeskRecordingControlPanel::requestDevicePermission(int permissionType,
                                                        void (VeskRecordingControlPanel::*answered)(bool))
{
    QPointer<VeskRecordingControlPanel> self(this);
    VeskPermissionsManager::shared().requestPermission(permissionType, [self, answered](bool granted) {
        runOnMainThread([self, answered, granted] {
            if (self)
                (self.data()->*answered)(granted);
        });
    });
}

// The alert is queued, so the click or answer being handled finishes first. Its callback starts
// the polling, which posts `notification` once the access is found to be granted.
void VeskRecordingControlPanel::showDevicePermissionRequired(int permissionType, const QString& notification)
{
    QPointer<VeskRecordingControlPanel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, permissionType, notification] {
            VeskPermissionsManager::shared().showPermissionRequiredAlert(
                permissionType, [self, permissionType, notification] {
                    if (self)
                        self->startPermissionPolling(permissionType, notification);
                });
        },
        Qt::QueuedConnection);
}

// Without camera access the click only asks for it and no menu opens; choosing a device then takes
// another click.
void VeskRecordingControlPanel::cameraButtonClicked()
{
    if (!cameraAuthorized()) {
        requestDevicePermission(int(PermissionType::camera),
                                &VeskRecordingControlPanel::cameraPermissionAnswered);
        return;
    }
    VeskDeviceSelectionMenu::Options options;
    options.mediaType = CaptureDevice::Medium::Video;
    // With the webcam switched off no camera is passed as current, even if m_currentCam still
    // holds one.
    options.currentDevice = VeskPreferences::shouldShowWebCam() ? m_currentCam : std::nullopt;
    options.isCameraRecording = m_isCameraRecording;
    // A camera recording cannot do without a camera, so "none" is offered in other recordings
    // only.
    options.includeNone = !m_isCameraRecording;
    options.includeCameraModes = true;
    // While a camera recording runs only the camera's mode can change.
    const bool onlyTheMode = m_isCameraRecording && delegateRecordingStarted();
    QPointer<VeskRecordingControlPanel> self(this);
    const auto select = [self](const VSKMenuItemRef& item) {
        if (self)
            self->selectCam(item);
    };
    // Locks every entry except the two mirror modes, and only while `onlyTheMode` holds.
    const auto locked = [onlyTheMode](const VSKMenuItemRef& item) {
        return onlyTheMode && item->identifier() != VeskDeviceSelectionMenu::CameraMirrored &&
               item->identifier() != VeskDeviceSelectionMenu::CameraNatural;
    };
    popUpMenu(deviceMenu(options, this, select, locked), m_cameraButton);
}

// After a grant the microphone is asked for as well if it has no access yet. Refusing that second
// request brings no alert, just a refreshed button, whereas refusing the camera leads to the alert
// and the polling.
void VeskRecordingControlPanel::cameraPermissionAnswered(bool granted)
{
    if (granted) {
        post(RecordingNotifications::CameraPermissionGranted);
        enableCamera();
        if (!microphoneAuthorized()) {
            QPointer<VeskRecordingControlPanel> self(this);
            VeskPermissionsManager::shared().requestPermission(
                int(PermissionType::audio), [self](bool audio) {
                    runOnMainThread([self, audio] {
                        if (!self)
                            return;
                        if (audio) {
                            post(RecordingNotifications::AudioPermissionGranted);
                            self->enableMicrophone();
                        }
                        self->updateMicrophoneButtonImage();
                    });
                });
        }
    } else {
        showDevicePermissionRequired(int(PermissionType::camera),
                                     RecordingNotifications::CameraPermissionGranted);
    }
    updateCameraButtonImage();
}

// Also called by the permission poll. The preference is set in every case, but listeners are told
// of the camera only if there is one and no camera recording is running.
void VeskRecordingControlPanel::enableCamera()
{
    VeskPreferences::setShowWebCam(true);
    // A remembered camera may have been unplugged, so it is looked up by its id and replaced if it
    // is not found.
    if (!m_currentCam || !CameraDevices::camera(m_currentCam->uniqueId)) {
        m_currentCam = storedCameraOrDefault();
        updateCameraButtonImage();
    }
    if (m_isCameraRecording && delegateRecordingStarted())
        return;
    if (m_currentCam) {
        if (VeskRecordingControlPanelViewDelegate* target = delegate())
            target->recordingPanelViewCameraDidChangeForDevice(m_currentCam);
        post(RecordingNotifications::cameraDeviceChanged(), deviceObject(m_currentCam));
    }
}

// Sorts the chosen entry by its identifier: "none", one of the mirror modes, or otherwise the id
// of a camera. The special names must be tested before the camera lookup, which would take them
// for unknown devices.
void VeskRecordingControlPanel::selectCam(const VSKMenuItemRef& item)
{
    if (!item)
        return;
    const QString identifier = item->identifier();
    VeskRecordingControlPanelViewDelegate* target = delegate();
    if (identifier == NoneIdentifier) {
        VeskPreferences::setShowWebCam(false);
        // Reset before the button is redrawn and the delegate told, so both see the state without
        // a camera.
        m_currentCam.reset();
        updateCameraButtonImage();
        if (target)
            target->recordingPanelViewCameraDidChangeForDevice(std::nullopt);
        item->setIsSelected(!item->isSelected());
        post(RecordingNotifications::cameraDeviceChanged());
    } else if (identifier == VeskDeviceSelectionMenu::CameraMirrored ||
               identifier == VeskDeviceSelectionMenu::CameraNatural) {
        VeskPreferences::setShowMirroredView(identifier == VeskDeviceSelectionMenu::CameraMirrored);
        item->setIsSelected(true);
        post(RecordingNotifications::cameraMirroredStateChanged());
    } else if (std::optional<CaptureDevice> device = CameraDevices::camera(identifier)) {
        const bool started = delegateRecordingStarted();
        // Once a screen recording has started, choosing the current camera again just keeps its
        // tick, while another camera is switched to. In a running camera recording another camera
        // is ignored, because neither branch applies.
        if (m_currentCam && m_currentCam->uniqueId == device->uniqueId && (m_isCameraRecording || started)) {
            item->setIsSelected(true);
        } else if (!(m_isCameraRecording && started)) {
            VeskPreferences::setShowWebCam(true);
            m_currentCam = device;
            updateCameraButtonImage();
            if (target)
                target->recordingPanelViewCameraDidChangeForDevice(m_currentCam);
            item->setIsSelected(!item->isSelected());
            post(RecordingNotifications::cameraDeviceChanged(), deviceObject(m_currentCam));
        }
    } else {
        Log::info(QStringLiteral("Can't init device with uniqueID: ") + identifier);
    }
    updateCameraButtonImage();
}

// During a camera recording that has started the button mutes and opens no menu. Before that it
// asks for access if it is missing, and otherwise shows the device menu.
void VeskRecordingControlPanel::micButtonClicked()
{
    if (m_isCameraRecording && delegateRecordingStarted()) {
        toggleMicrophoneMute();
        return;
    }
    if (!microphoneAuthorized()) {
        requestDevicePermission(int(PermissionType::audio),
                                &VeskRecordingControlPanel::microphonePermissionAnswered);
        return;
    }
    // A camera recording counts as having a microphone even when recording with sound is turned
    // off in the preferences.
    const bool withMicrophone = VeskPreferences::shouldRecordWithSound() || m_isCameraRecording;
    VeskDeviceSelectionMenu::Options options;
    options.mediaType = CaptureDevice::Medium::Audio;
    options.currentDevice = withMicrophone ? m_currentMic : std::nullopt;
    // withMicrophone is true for every camera recording, so this comes out equal to
    // m_isCameraRecording, and "none" is offered exactly when no camera recording is set up.
    options.isCameraRecording = withMicrophone ? m_isCameraRecording : false;
    options.includeNone = !options.isCameraRecording;
    // The system sound cannot change once the recording runs.
    const bool started = delegateRecordingStarted();
    QPointer<VeskRecordingControlPanel> self(this);
    const auto select = [self](const VSKMenuItemRef& item) {
        if (self)
            self->selectMic(item);
    };
    // The microphones stay selectable during a screen recording; only the system audio entries are
    // locked.
    const auto locked = [started](const VSKMenuItemRef& item) {
        return started && item->identifier() == SystemAudioIdentifier;
    };
    popUpMenu(deviceMenu(options, this, select, locked), m_microphoneButton);
}

// A grant is announced first and then the microphone is switched on, the order the permission poll
// keeps too. A refusal leads to the alert, from which the polling can start.
void VeskRecordingControlPanel::microphonePermissionAnswered(bool granted)
{
    if (granted) {
        post(RecordingNotifications::AudioPermissionGranted);
        enableMicrophone();
    } else {
        showDevicePermissionRequired(int(PermissionType::audio),
                                     RecordingNotifications::AudioPermissionGranted);
    }
    updateMicrophoneButtonImage();
}

void VeskRecordingControlPanel::toggleMicrophoneMute()
{
    m_isMicMutedWhileRecording = !m_isMicMutedWhileRecording;
    // The delegate gets 0 for muted and 1 for live. The flag is flipped beforehand, so this is
    // already the new state.
    if (VeskRecordingControlPanelViewDelegate* target = delegate())
        target->recordingPanelViewMicrophoneStateChanged(m_isMicMutedWhileRecording ? 0 : 1, true);
    if (m_isMicMutedWhileRecording) {
        m_monitor->stopMonitoring();
    } else if (m_currentMic) {
        // The monitor is given the device anew before it starts. With no current microphone it
        // stays stopped, although the mute is lifted.
        m_monitor->setAudioInputDevice(*m_currentMic);
        m_monitor->startMonitoring();
    }
    updateMicrophoneButtonImage();
}

// A microphone already chosen is kept without a lookup, and the change is announced even if none
// was found. During a running camera recording the work stops after the preference and the button.
void VeskRecordingControlPanel::enableMicrophone()
{
    VeskPreferences::setRecordWithSound(true);
    if (!m_currentMic) {
        m_currentMic = storedMicrophoneOrDefault();
        updateMicrophoneButtonImage();
    }
    if (m_isCameraRecording && delegateRecordingStarted())
        return;
    VeskPreferences::setLastAudioId(m_currentMic ? m_currentMic->uniqueId : QString());
    if (VeskRecordingControlPanelViewDelegate* target = delegate())
        target->recordingPanelViewAudioDidChangeForDevice(m_currentMic);
    post(RecordingNotifications::audioDeviceChanged(), deviceObject(m_currentMic));
}

// Works like selectCam(), with two more kinds of entry: the mute and the system audio. Both have
// to be tested before the identifier is tried as a microphone's id.
void VeskRecordingControlPanel::selectMic(const VSKMenuItemRef& item)
{
    if (!item)
        return;
    const QString identifier = item->identifier();
    VeskRecordingControlPanelViewDelegate* target = delegate();
    if (identifier == NoneIdentifier) {
        VeskPreferences::setRecordWithSound(false);
        m_currentMic.reset();
        updateMicrophoneButtonImage();
        if (target)
            target->recordingPanelViewAudioDidChangeForDevice(std::nullopt);
        item->setIsSelected(!item->isSelected());
        post(RecordingNotifications::audioDeviceChanged());
    } else if (identifier.isEmpty()) {
        // "Mute": the entry's own action flips recording with sound.
        if (item->itemAction())
            item->itemAction()();
    } else if (identifier == SystemAudioIdentifier) {
        // Tested again although the menu locks the entry, because the recording may have started
        // while the menu was open.
        if (!delegateRecordingStarted()) {
            // The on and off entries share one identifier and differ in their title. Exactly "ON"
            // switches the system audio on and any other title switches it off, so changing that
            // text in the menu would break this.
            VeskPreferences::setSystemAudioEnabled(item->menuTitle() == QLatin1String("ON"));
            post(RecordingNotifications::systemAudioChanged());
            item->setIsSelected(!item->isSelected());
        }
    } else if (std::optional<CaptureDevice> device = AudioDevices::microphone(identifier, 1500)) {
        // The new microphone is stored and recording with sound turned on before the delegate and
        // the listeners hear of it, so they find the preferences already up to date.
        m_currentMic = device;
        updateMicrophoneButtonImage();
        VeskPreferences::setLastAudioId(device->uniqueId);
        VeskPreferences::setRecordWithSound(true);
        if (target)
            target->recordingPanelViewAudioDidChangeForDevice(m_currentMic);
        item->setIsSelected(!item->isSelected());
        post(RecordingNotifications::audioDeviceChanged(), deviceObject(m_currentMic));
    } else {
        Log::info(QStringLiteral("Can't init device with uniqueID: ") + identifier);
        // The microphone may have been unplugged while the menu was open. The current one is kept,
        // and nothing waits for the alert's answer, hence the empty completion.
        showMicrophoneNotDetectedAlert({});
    }
    updateMicrophoneButtonImage();
}

// Checks on each tick whether the access has been granted, for at most PermissionPollTicks ticks.
// There is one timer, so a new call replaces a poll that is still running, even one for the other
// device.
void VeskRecordingControlPanel::startPermissionPolling(int permissionType, const QString& notification)
{
    m_permissionPollTimer.stop();
    // Without this the handler of an earlier call would stay connected and run beside the new one,
    // with its own permission type and notification.
    m_permissionPollTimer.disconnect(this);
    m_permissionPollTicks = 0;
    connect(&m_permissionPollTimer, &QTimer::timeout, this, [this, permissionType, notification] {
        ++m_permissionPollTicks;
        // The access is checked before the tick limit, so a grant noticed on the very last tick
        // still counts.
        if (!VeskPermissionsManager::shared().hasPermission(permissionType)) {
            if (m_permissionPollTicks >= PermissionPollTicks)
                m_permissionPollTimer.stop();
            return;
        }
        // Stopped before the news goes out, so the grant is announced once however long the
        // handling takes.
        m_permissionPollTimer.stop();
        post(notification);
        if (permissionType == int(PermissionType::camera))
            enableCamera();
        else if (permissionType == int(PermissionType::audio))
            enableMicrophone();
        updateCameraButtonImage();
        updateMicrophoneButtonImage();
    });
    m_permissionPollTimer.start();
}
