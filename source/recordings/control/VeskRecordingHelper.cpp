/*
 * Turns a recording request into stored preferences and a call to a replaceable hook, and owns the
 * view that supplies the chosen devices. startRecording gathers its arguments into one Request and
 * either passes it to startNow directly or checks access first on the next turn of the event loop.
 * The remaining methods pass window and popover events on to the delegate and the view.
 */
#include "recordings/control/VeskRecordingHelper.h"

#include "capture/VeskSessionPreferences.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/desktop/DisplayIdentity.h"
#include "platform/desktop/Permissions.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"
#include "recordings/control/VeskRecordingHelperDelegate.h"
#include "recordings/panels/KivraRecordingHelperView.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

// One set of hooks serves all helpers. It is built on the first call and returned by reference, so
// assigning to it replaces the behaviour everywhere; until then a request is only logged.
VeskRecordingHelper::Hooks& VeskRecordingHelper::hooks()
{
    static Hooks hooks{[](const Request& request) {
                           Log::info(
                               QStringLiteral("[helper] recording requested, mode %1").arg(request.mode));
                       },
                       [] { return Permissions::shared().canReadScreen(); }};
    return hooks;
}

// The view is created without a parent, so the destructor deletes it.
VeskRecordingHelper::VeskRecordingHelper(QObject* parent)
    : QObject(parent), m_view(new KivraRecordingHelperView())
{
    m_view->setDelegate(this, nullptr);
}

VeskRecordingHelper::~VeskRecordingHelper()
{
    delete m_view.data();
}

KivraRecordingHelperView* VeskRecordingHelper::view() const
{
    return m_view.data();
}

// The view keeps this helper as its first delegate and gets the outer one beside it; the
// constructor passed null there.
void VeskRecordingHelper::setDelegate(VeskRecordingHelperDelegate* delegate)
{
    m_delegate = delegate;
    m_view->setDelegate(this, delegate);
}

// The view holds the choice and the helper keeps no copy, so the answer follows the view's current
// state.
std::optional<CaptureDevice> VeskRecordingHelper::currentAudioDevice() const
{
    return m_view->audioDevice();
}

std::optional<CaptureDevice> VeskRecordingHelper::currentVideoDevice() const
{
    return m_view->videoDevice();
}

// Gives null when no connected screen has the id; startRecording then carries on with a null
// screen in the request.
QScreen* VeskRecordingHelper::screenForDisplayId(quint32 displayId)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (DisplayIdentity::displayID(screen) == displayId)
            return screen;
    }
    return nullptr;
}

quint32 VeskRecordingHelper::displayIdOf(const QScreen* screen)
{
    return screen ? DisplayIdentity::displayID(screen) : 0;
}

void VeskRecordingHelper::startRecording(quint32 displayId, int mode, bool cameraEnabled, int recordingType,
                                         const std::optional<CaptureDevice>& microphone,
                                         const std::optional<CaptureDevice>& camera, bool startImmediately,
                                         VeskCameraRecordingFloatingWindowController* cameraPreview)
{
    Request request;
    request.displayId = displayId;
    request.screen = screenForDisplayId(displayId);
    request.mode = mode;
    request.cameraEnabled = cameraEnabled;
    request.recordingType = recordingType;
    request.microphone = microphone;
    request.camera = camera;
    // Mode 2 is camera only, so it gets no bubble even when a preview exists; the other modes need
    // both the preview and an enabled camera.
    request.cameraBubble = cameraPreview != nullptr && cameraEnabled && mode != 2;
    // This path skips both access checks below and has called the hook by the time it returns.
    if (startImmediately) {
        startNow(request);
        return;
    }
    QPointer<VeskRecordingHelper> self(this);
    // The request is captured by value, because the device references may no longer be valid when
    // the timer fires.
    QTimer::singleShot(0, this, [self, request] {
        if (!self)
            return;
        // Camera only needs no screen; the others do.
        if (request.mode != 2 && hooks().checkScreenAccess && !hooks().checkScreenAccess()) {
            Log::info(QStringLiteral("[helper] screen access missing: recording not started"));
            return;
        }
        // Camera access matters for mode 2 and for a screen recording with the camera on; with the
        // camera off its status is not asked.
        if ((request.mode == 2 || request.cameraEnabled) &&
            Permissions::shared().cameraStatus() != Permissions::Status::Authorized) {
            Log::info(QStringLiteral("[helper] camera access missing: recording not started"));
            return;
        }
        self->startNow(request);
    });
}

// Stores the choices before calling the hook, so the hook can already read them.
void VeskRecordingHelper::startNow(const Request& request)
{
    // Type 0 gives format 0 with HD, type 1 gives format 1 without HD, and any other type gives
    // format 0 without HD.
    VeskPreferences::setRecordingFormat(request.mode, request.recordingType == 1 ? 1 : 0);
    VeskPreferences::setRecordInHD(request.recordingType == 0);
    VeskSessionPreferences& session = VeskSessionPreferences::sessionPreferences();
    session.setIsCamOnlyLastRecording(request.mode == 2);
    session.setIsSelectRegionLastRecording(request.mode == 1);
    if (hooks().recordScreen)
        hooks().recordScreen(request);
}

// The controller is hidden in both cases; the flag only decides whether the main window is hidden
// or shown.
void VeskRecordingHelper::hideRecordingController(bool hideMainWindow)
{
    if (!m_delegate)
        return;
    m_delegate->hideRecordingController();
    if (hideMainWindow)
        m_delegate->hideWindow();
    else
        m_delegate->showWindow();
}

void VeskRecordingHelper::updateRecordingControls()
{
    m_view->updateRecordingPanel();
}

void VeskRecordingHelper::popoverDidHide()
{
    m_view->hideCamPreviewIfNeeded();
    m_view->dismissCameraOnlyPreviewIfNeeded();
    // The monitor is a shared instance, so this stops it for its other users as well.
    VeskMicrophoneMonitor::shared().stopMonitoring();
    m_view->viewDidHide();
}
