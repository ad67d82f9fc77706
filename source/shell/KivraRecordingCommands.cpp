/*
 * Carries out the recording commands and decides whether the shared screen recorder or the camera
 * window in m_camera takes them. While the camera window shows, record and pause commands become
 * clicks on its buttons; otherwise they go to the recorder. Camera requests pass through the
 * permission callbacks into validateRecordFromCamera(), which reuses or makes the window. Much of
 * the work is deferred through later() or callbacks, so state is looked up again when it runs.
 * Choices such as video or GIF travel through VeskPreferences and have to be stored before the
 * recorder starts.
 */
#include "shell/KivraRecordingCommands.h"

#include "capture/VeskScreenshot.h"
#include "capture/VeskScreenshotController.h"
#include "capture/VeskSessionPreferences.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/PermissionsCheck.h"
#include "foundation/VeskPreferences.h"
#include "notifications/VeskNotification.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "recordings/panels/KivraNotesManager.h"
#include "settings/VeskPermissionsManager.h"
#include "shell/CameraRecordingWindow.h"
#include "shell/KivraHotkeys.h"
#include "shell/MainWindowControl.h"
#include "shell/RecordingControl.h"
#include "shell/RecordingPanels.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
RecordingControl& recorder()
{
    return RecordingControl::shared();
}

// The timer belongs to the context object: if that is destroyed before the delay ends, the work
// never runs, which is what lets the callers capture this. A delay of 0 still waits for the next
// pass of the event loop.
void later(QObject* context, int delayMs, std::function<void()> work)
{
    QTimer::singleShot(delayMs, context, std::move(work));
}
} // namespace

// Handed out by reference, so replacing a hook affects all later commands. A replacement for
// killSystemScreenshot has to call the function it is given, because that function holds the rest
// of recordScreen().
KivraRecordingCommands::Hooks& KivraRecordingCommands::hooks()
{
    static Hooks hooks{
        [](const QString& title, const QString& text) { VeskNotification::notifyWithTitle(title, text); },
        [](const QString& title, const QString& text) {
            VeskNotification::notifyErrorWithTitle(title, text);
        },
        [](std::function<void()> next) { VeskScreenshot::killSystemScreenshot(std::move(next)); },
        [] { VeskScreenshotController::shared().cancelScreenshot(); },
    };
    return hooks;
}

KivraRecordingCommands::KivraRecordingCommands(QObject* parent) : QObject(parent) {}

KivraRecordingCommands::~KivraRecordingCommands() = default;

KivraRecordingCommands& KivraRecordingCommands::shared()
{
    // The application object owns the instance and deletes it as its child. The QPointer then
    // turns null instead of dangling, and a later call makes a new one.
    static QPointer<KivraRecordingCommands> commands;
    if (!commands)
        commands = new KivraRecordingCommands(qApp);
    return *commands;
}

bool KivraRecordingCommands::isRecording() const
{
    return recorder().isRecording();
}

void KivraRecordingCommands::cancelRecording()
{
    recorder().cancelRecording();
    // A start that is still pending has not reached the Recording state yet, so it is tested
    // separately. A window that merely shows a preview is cancelled as well.
    if (m_camera && (m_camera->isStartPending() || m_camera->state() == CameraRecordingWindow::Recording ||
                     m_camera->state() == CameraRecordingWindow::Paused || isCameraWindowVisible())) {
        Log::info(QStringLiteral("[camera] the camera recording is cancelled"));
        m_camera->cancelRecording();
    }
}

// More than a query: without the permission it also opens the permission panel. Call it only where
// the user has asked to record; a false answer means the command has to stop.
bool KivraRecordingCommands::checkRecordingScreenPermission() const
{
    VeskPermissionsManager& permissions = VeskPermissionsManager::shared();
    if (permissions.hasPermission(PermissionsCheck::ScreenRecording))
        return true;
    permissions.openPreferencePanel(PermissionsCheck::ScreenRecording);
    return false;
}

bool KivraRecordingCommands::isCameraWindowVisible() const
{
    // m_camera can outlive its visible window, so having the object does not mean that the user
    // sees it. A true answer also proves m_camera non-null, which several callers rely on.
    return m_camera && m_camera->window() && m_camera->window()->isVisible();
}

// A paused camera recording answers false here; pauseRecording() tests for Paused itself.
bool KivraRecordingCommands::cameraWindowRecords() const
{
    return m_camera && m_camera->state() == CameraRecordingWindow::Recording;
}

void KivraRecordingCommands::raiseCameraWindow()
{
    if (!m_camera || !m_camera->window())
        return;
    QWidget* window = m_camera->window();
    window->show();
    window->raise();
    window->activateWindow();
}

void KivraRecordingCommands::recordScreen(const QString& sender, bool inHD)
{
    // The GIF key during a video recording acts on that video, and the other way round.
    if (recorder().isRecording())
        inHD = recorder().recordingType() == RecordingControl::Video;
    if (recorder().isProcessing()) {
        Log::info(QStringLiteral("[recording] still processing the last recording: record command ignored"));
        return;
    }
    QPointer<KivraRecordingCommands> self(this);
    // Everything below runs as the hook's continuation, possibly after this object is gone, hence
    // the guarded pointer.
    hooks().killSystemScreenshot([self, sender, inHD] {
        // Checked before the screenshot is cancelled and the video choice is stored, so a refused
        // command changes neither.
        if (!self || !self->checkRecordingScreenPermission())
            return;
        if (hooks().cancelScreenshot)
            hooks().cancelScreenshot();
        // With a video running, the GIF shortcut arrives with inHD false, was turned to true
        // above, and so leaves the stored choice matching the recording.
        VeskPreferences::setRecordInHD(inHD);
        // The button sender only opens the recording controller, where the user starts the
        // recording; with a recording already running it does nothing more. Other senders go on to
        // start or finish one.
        if (sender == KivraConstants::TrackCampaignMediumButton) {
            if (recorder().isRecording() || self->cameraWindowRecords())
                return;
            MainWindowControl::shared().showRecordingController();
            return;
        }
        self->startScreenRecording(inHD, sender);
        // startScreenRecording() has only queued its work, so the controller is told to hide
        // before the recorder gets the command.
        MainWindowControl::shared().hideRecordingController();
    });
}

void KivraRecordingCommands::startScreenRecording(bool inHD, const QString& sender)
{
    later(this, 0, [this, inHD, sender] {
        // A visible camera window takes the command for itself: a running camera recording is
        // finished, and in other states the main button is pressed. The screen recorder gets no
        // key press then.
        if (isCameraWindowVisible()) {
            recorder().setIsRecordingInitiated(true);
            if (m_camera->state() == CameraRecordingWindow::Recording)
                m_camera->finishButtonClicked();
            else
                m_camera->mainButtonClicked();
            return;
        }
        if (sender == MeetingSender) {
            const QPoint mouse = QCursor::pos();
            for (QScreen* screen : QGuiApplication::screens()) {
                // The meeting is recorded on the screen under the mouse pointer. With two
                // 1920-pixel-wide screens side by side, a pointer at x = 2500 picks the right one;
                // a pointer outside all screens starts nothing.
                if (!screen->geometry().contains(mouse))
                    continue;
                recorder().setIsRecordingInitiated(true);
                recorder().handleImmediateFullScreenSelection(screen, true);
            }
            return;
        }
        VeskPreferences::setRecordInHD(inHD);
        recorder().handleRecordKeysPressed(sender);
    });
}

void KivraRecordingCommands::recordScreenFromSetup(const QString& sender, const Setup& setup)
{
    // An empty id leaves the remembered device as it was, and a camera that is switched off is not
    // remembered either.
    if (setup.cameraEnabled && !setup.camera.isEmpty())
        VeskPreferences::setLastCameraId(setup.camera);
    if (!setup.audioDevice.isEmpty())
        VeskPreferences::setLastAudioId(setup.audioDevice);
    // Camera without screen goes to the camera window, which starts at once. This returns before
    // the controls panel of a screen recording is shown.
    if (setup.cameraEnabled && !setup.screenEnabled) {
        recordFromCamera(sender, setup.audioDevice, setup.camera, true);
        return;
    }
    MainWindowControl::shared().showRecordingControlsPanel();
    recorder().setUsesCameraBubble(setup.cameraBubble);
    recorder().setAudioInput(setup.audioDevice);
    // Anything but full screen goes through the ordinary record command. It passes the shortcut
    // sender instead of the caller's, since the button sender would only open the recording
    // controller again.
    if (!setup.fullScreen) {
        recordScreen(KivraConstants::TrackCampaignMediumShortcut, setup.inHD);
        return;
    }
    if (recorder().usesFloatingControlPanel())
        RecordingPanels::shared().configureForFullScreenRecording();
    recorder().changeAudioInputWithDevice(setup.audioDevice);
    // A microphone that has not been heard yet gets a moment before the start.
    const bool waitForSound = !setup.audioDevice.isEmpty() && setup.inHD &&
                              VeskPreferences::shouldRecordWithSound() && !recorder().audioDetected() &&
                              !recorder().noAudioDetectedAlertShown();
    QPointer<QScreen> screen(setup.screen);
    // The QPointer matters when the start waits: a screen unplugged meanwhile arrives as null
    // instead of a dangling pointer. The wait needs all conditions at once: a chosen microphone,
    // video, sound switched on, nothing heard so far and no alert about it yet. A GIF therefore
    // starts directly.
    const auto start = [screen] { recorder().handleImmediateFullScreenSelection(screen, false); };
    if (waitForSound)
        later(this, NoAudioCheckDelayMs, start);
    else
        start();
}

// Repeats the last kind of recording without asking: camera only, a region, or else the full
// screen. The bubble preview and the hiding of the main window come first, so they happen even
// when the permission is missing or a recording already runs.
void KivraRecordingCommands::startInstantRecording()
{
    const bool cameraOn = VeskPreferences::lastCameraState();
    const bool inHD = VeskPreferences::shouldRecordInHD();
    bool bubbleFromRestart = false;
    if (cameraOn) {
        // Remembered because it counts twice: a bubble kept from a restart is not started again
        // here, and it can delay the region recording further down.
        bubbleFromRestart = recorder().cameraBubbleIsFromRestart();
        if (!bubbleFromRestart)
            recorder().startCameraBubblePreview();
    }
    MainWindowControl::shared().hideWindow();
    if (!checkRecordingScreenPermission())
        return;
    if (recorder().isRecording() || cameraWindowRecords()) {
        Log::info(QStringLiteral("[recorder] instant recording: a recording runs already"));
        return;
    }
    VeskSessionPreferences& session = VeskSessionPreferences::sessionPreferences();
    if (session.isCamOnlyLastRecording()) {
        recordFromCamera(QString());
        // recordFromCamera() makes its window only after the permission answers and another queued
        // step, so the click that starts the recording has to wait. The window may still be
        // missing then, hence the test.
        later(this, CameraOnlyStartDelayMs, [this] {
            if (m_camera)
                m_camera->mainButtonClicked();
        });
        return;
    }
    if (session.isSelectRegionLastRecording()) {
        recorder().setIsRecordingInitiated(true);
        recorder().handleImmediateRegionSelection();
        // Only a bubble that is shown, used by the recorder and kept from a restart gets the extra
        // time. In other cases the delay is 0 and the key press follows on the next event loop
        // pass.
        const int delay =
            VeskPreferences::shouldShowWebCam() && recorder().usesCameraBubble() && bubbleFromRestart
                ? BubbleRestartDelayMs
                : 0;
        later(this, delay, [] { recorder().handleRecordKeysPressed(QString()); });
        return;
    }
    Setup setup;
    setup.inHD = inHD;
    setup.fullScreen = true;
    setup.cameraEnabled = cameraOn;
    setup.screenEnabled = VeskPreferences::shouldShowWebCam();
    setup.audioDevice = VeskPreferences::lastAudioID();
    if (setup.audioDevice.isEmpty())
        setup.audioDevice = recorder().defaultAudioDevice();
    setup.cameraBubble = cameraOn;
    // Without a remembered screen from the last selection, the primary screen is recorded.
    setup.screen = session.getLastSelectionScreen() ? session.getLastSelectionScreen()
                                                    : QGuiApplication::primaryScreen();
    recorder().setIsRecordingInitiated(true);
    recordScreenFromSetup(QString(), setup);
}

// One command both pauses and resumes. A running recording takes the first branch; a paused camera
// recording does not count as recording and needs the branch at the end.
void KivraRecordingCommands::pauseRecording()
{
    if (recorder().isRecording() || cameraWindowRecords()) {
        later(this, 0, [this] {
            // Looked up again because the window may have closed since the command was queued.
            if (isCameraWindowVisible()) {
                // Relies on the order of the state values: states ranked below Recording get no
                // click, so pausing cannot start a camera recording from them.
                if (m_camera->state() >= CameraRecordingWindow::Recording)
                    m_camera->mainButtonClicked();
                return;
            }
            recorder().handleRecordKeysPressed(RecordingControl::PauseRequest);
        });
        return;
    }
    if (isCameraWindowVisible() && m_camera->state() == CameraRecordingWindow::Paused) {
        later(this, 0, [this] {
            if (m_camera)
                m_camera->mainButtonClicked();
        });
    }
}

void KivraRecordingCommands::recordFromCamera(const QString& sender)
{
    VeskPermissionsManager& permissions = VeskPermissionsManager::shared();
    if (!permissions.hasPermission(PermissionsCheck::Camera)) {
        permissions.openPreferencePanel(PermissionsCheck::Camera);
        return;
    }
    recordFromCamera(sender, QString(), QString(), false);
    // Set as soon as the request is handed on, not when a recording begins, so
    // startInstantRecording() will choose the camera even if the user never pressed record.
    VeskSessionPreferences::sessionPreferences().setIsCamOnlyLastRecording(true);
}

void KivraRecordingCommands::recordFromCamera(const QString& sender, const QString& audioDevice,
                                              const QString& camera, bool startImmediately)
{
    Q_UNUSED(audioDevice);
    // With the camera window already on screen, a plain request does nothing; only an immediate
    // start from the setup goes on.
    if (!startImmediately && isCameraWindowVisible())
        return;
    QPointer<KivraRecordingCommands> self(this);
    // The camera is asked for first and the microphone second. Either answer may come late, so
    // both callbacks test that this object still exists.
    VeskPermissionsManager::shared().requestPermission(
        PermissionsCheck::Camera, [self, sender, camera, startImmediately](bool granted) {
            if (!self)
                return;
            if (!granted) {
                VeskPermissionsManager::shared().openPreferencePanel(PermissionsCheck::Camera);
                return;
            }
            // The microphone's answer is ignored on purpose of the flow: a refusal still opens the
            // camera window, while a refused camera ends the request above.
            VeskPermissionsManager::shared().requestPermission(
                PermissionsCheck::Microphone, [self, sender, camera, startImmediately](bool) {
                    if (self)
                        self->validateRecordFromCamera(sender, camera, startImmediately);
                });
        });
}

void KivraRecordingCommands::validateRecordFromCamera(const QString& sender, const QString& camera,
                                                      bool startImmediately)
{
    later(this, 0, [this, sender, camera, startImmediately] {
        // An empty id means the default camera; if that is empty too, there is none to record with
        // and the user is told.
        const QString device = camera.isEmpty() ? recorder().defaultCameraDevice() : camera;
        if (device.isEmpty()) {
            hooks().notifyError(QStringLiteral("No webcams detected"),
                                QStringLiteral("Kivra was unable to find any webcams connected."));
            return;
        }
        // A pending start or a state from Recording upwards keeps the present window object, even
        // when its window is hidden. Replacing it would lose track of the recording in progress.
        if (m_camera &&
            (m_camera->isStartPending() || m_camera->state() >= CameraRecordingWindow::Recording)) {
            Log::info(QStringLiteral(
                "[camera] start already in flight — not creating a second camera recording window"));
        } else if (!isCameraWindowVisible()) {
            m_camera = recorder().makeCameraRecordingWindow(startImmediately);
            if (!m_camera)
                return;
            positionCameraOnlyRecordingWindow(m_camera->window());
        }
        raiseCameraWindow();
        // The same command moves the window on by one step: Idle sets up the device, Ready presses
        // the main button, and Recording or Paused finishes. What remains is treated as still
        // processing, and the user is asked to wait.
        const int state = m_camera->state();
        if (state == CameraRecordingWindow::Recording || state == CameraRecordingWindow::Paused) {
            m_camera->finishButtonClicked();
        } else if (state == CameraRecordingWindow::Ready) {
            m_camera->mainButtonClicked();
        } else if (state == CameraRecordingWindow::Idle) {
            m_camera->configureRecorderWithDevice(device);
            AnalyticsReporter::shared().trackEvent(QStringLiteral("webcam_recording_modal_opened"),
                                                   m_camera->recordingTypeProperties(), sender);
        } else {
            hooks().notify(
                QStringLiteral("Still processing your last recording"),
                QStringLiteral("You can create a new recording as soon as the last one is finished..."));
        }
    });
}

void KivraRecordingCommands::showCameraOnlyRecordingPreviewWithDevice(const QString& camera)
{
    // The preview never asks for the camera permission; without it nothing appears. That differs
    // from recordFromCamera(), which opens the permission panel.
    if (isCameraWindowVisible() || !VeskPermissionsManager::shared().hasPermission(PermissionsCheck::Camera))
        return;
    const QString device = camera.isEmpty() ? recorder().defaultCameraDevice() : camera;
    if (device.isEmpty()) {
        hooks().notifyError(QStringLiteral("No webcams detected"),
                            QStringLiteral("Kivra was unable to find any webcams connected."));
        return;
    }
    m_camera = recorder().makeCameraRecordingWindow(false);
    if (!m_camera)
        return;
    positionCameraOnlyRecordingWindow(m_camera->window());
    if (QWidget* window = m_camera->window()) {
        // Over the main window when that one floats higher.
        if (QWidget* main = MainWindowControl::shared().window();
            main && main->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // Shown after the flag is set, because in Qt changing the flags of a window hides it until
        // it is shown again.
        window->show();
        window->raise();
    }
    m_camera->configureRecorderWithDevice(device);
}

void KivraRecordingCommands::dismissCameraOnlyRecordingPreview()
{
    if (m_camera)
        m_camera->dismissPreviewKeepingControlsPanel();
}

void KivraRecordingCommands::cameraOnlyPreviewChangeCameraDevice(const QString& camera)
{
    // The visibility test also guards the pointer, so a device change without a preview on screen
    // is dropped. The audio variant below works the same way.
    if (isCameraWindowVisible())
        m_camera->changeCameraToDevice(camera);
}

void KivraRecordingCommands::cameraOnlyPreviewChangeAudioDevice(const QString& microphone)
{
    if (isCameraWindowVisible())
        m_camera->changeAudioToDevice(microphone);
}

void KivraRecordingCommands::positionCameraOnlyRecordingWindow(QWidget* window)
{
    if (!window)
        return;
    const QSize size = window->frameGeometry().size();
    if (VeskPreferences::hasLastCameraOnlyWindowPosition()) {
        // Stored as the top-left corner in the desktop's coordinates (y down).
        const QPoint topLeft = VeskPreferences::lastCameraOnlyWindowPosition().toPoint();
        const QRect candidate(topLeft, size);
        for (QScreen* screen : QGuiApplication::screens()) {
            // The whole window has to fit on one screen. With a single available area of 1920 by
            // 1080 at the origin and a 640 by 480 window, a stored left edge of 1400 would reach x
            // = 2039, so that position is passed over and the window is centred instead.
            if (screen->availableGeometry().contains(candidate)) {
                window->move(topLeft);
                return;
            }
        }
    }
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect visible = screen->availableGeometry();
    // Centres horizontally only and keeps the window's current y. In the same example x becomes 0
    // + 960 - 320 = 640.
    window->move(visible.x() + visible.width() / 2 - size.width() / 2, window->y());
}

void KivraRecordingCommands::startScreenRecordingFromMeetingNotification(const QString& meetingType)
{
    recorder().setMeetingType(meetingType);
    startRecordingFromMeeting();
}

void KivraRecordingCommands::startRecordingFromMeeting()
{
    VeskPermissionsManager& permissions = VeskPermissionsManager::shared();
    if (permissions.hasPermission(PermissionsCheck::ScreenRecording)) {
        continueRecordingFromMeeting();
        return;
    }
    QPointer<KivraRecordingCommands> self(this);
    // The answer may arrive after this object is gone. On a refusal
    // checkRecordingScreenPermission() is called for its side effect, opening the permission
    // panel.
    permissions.requestPermission(PermissionsCheck::ScreenRecording, [self](bool granted) {
        if (!self)
            return;
        if (granted)
            self->continueRecordingFromMeeting();
        else
            self->checkRecordingScreenPermission();
    });
}

void KivraRecordingCommands::continueRecordingFromMeeting()
{
    // A meeting records as a video with the microphone, the computer's sound and
    // notes, without the camera bubble; the settings stay afterwards.
    VeskPreferences::setRecordWithSound(true);
    VeskPreferences::setSystemAudioEnabled(true);
    VeskPreferences::setShowWebCam(false);
    VeskPreferences::setNotesEnabled(true);
    VeskPreferences::setRecordInHD(true);
    recorder().setRecordingSource(MeetingSender);
    // Calls the start directly instead of recordScreen(), so no system screenshot is ended first.
    // The sender makes it record the screen under the pointer. The settings above have to be
    // stored by now, because the recorder starts on the next event loop pass.
    startScreenRecording(true, MeetingSender);
    later(this, NotesDelayMs, [this] { showNotesWindow(); });
}

void KivraRecordingCommands::showNotesWindow()
{
    // The existence of m_notes is what toggleNotesWindow() goes by, so a second show reuses the
    // manager and its text.
    if (!m_notes) {
        m_notes = RecordingPanels::shared().makeNotesManager();
        // The user closed the window itself: drop the manager as a hide does.
        if (KivraNotesManager* manager = m_notes.get())
            connect(manager, &KivraNotesManager::closedByUser, this, [this, manager] {
                // The captured pointer is only compared, not dereferenced, so a signal from a
                // manager that has since been dropped or replaced has no effect.
                if (m_notes.get() == manager)
                    hideNotesWindow();
            });
    }
    if (m_notes)
        m_notes->showWindow();
    NotificationCenter::defaultCenter().post(ToggleNotesNotification);
}

void KivraRecordingCommands::hideNotesWindow()
{
    if (m_notes) {
        // The order matters: closing gives up the editor and its text, so the notes are written
        // first and the manager is dropped last.
        m_notes->save();
        m_notes->close();
        m_notes.reset();
    }
    // The same notification is posted for showing and hiding, and also when there was no manager,
    // so it says that something may have changed but not which way.
    NotificationCenter::defaultCenter().post(ToggleNotesNotification);
}

void KivraRecordingCommands::toggleNotesWindow()
{
    if (m_notes)
        hideNotesWindow();
    else
        showNotesWindow();
}

void KivraRecordingCommands::bindShortcuts()
{
    KivraHotkeys& hotkeys = KivraHotkeys::shared();
    // With the shortcut sender recordScreen() starts or finishes a recording instead of opening
    // the recording controller.
    const QString sender = KivraConstants::TrackCampaignMediumShortcut;
    // The commands look up shared() when the key is pressed instead of capturing this, so they
    // don't depend on the lifetime of the object that bound them.
    hotkeys.setCommand(KivraHotkeys::RecordScreenVideo, [sender] { shared().recordScreen(sender, true); });
    hotkeys.setCommand(KivraHotkeys::RecordScreenGif, [sender] { shared().recordScreen(sender, false); });
    hotkeys.setCommand(KivraHotkeys::RecordFromCamera, [sender] { shared().recordFromCamera(sender); });
    hotkeys.setCommand(KivraHotkeys::PauseRecording, [] { shared().pauseRecording(); });
    hotkeys.setCommand(KivraHotkeys::StartInstantRecording, [] { shared().startInstantRecording(); });
    hotkeys.setCommand(KivraHotkeys::ToggleWindow,
                       [] { MainWindowControl::shared().toggleWindow(QStringLiteral("shortcut")); });
}
