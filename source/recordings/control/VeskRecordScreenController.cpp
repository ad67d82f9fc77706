// The screen recorder's state, its processing flag and the shell's commands.
#include "recordings/control/VeskRecordScreenController.h"

#include "capture/VeskSessionPreferences.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "livesegments/KivraSCKHLSManager.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "recordings/KivraMediaDetectionManager.h"
#include "recordings/RecordingNotifications.h"
#include "recordings/SCContext.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VSKCountDownLabel.h"
#include "recordings/control/VSKCountDownTimer.h"
#include "recordings/control/VeskCameraRecordingWindowController.h"
#include "recordings/control/VeskRecordScreenWindow.h"
#include "recordings/control/VeskRecordingTimers.h"
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

// Built on the first call and independent of the controller, so the shell can install its hooks
// before any controller exists.
VeskRecordScreenController::Hooks& VeskRecordScreenController::hooks()
{
    static Hooks hooks;
    return hooks;
}

// The application owns the controller. The QPointer turns null when the application deletes it, so
// a later call builds a new one instead of returning a dangling reference.
VeskRecordScreenController& VeskRecordScreenController::sharedController()
{
    static QPointer<VeskRecordScreenController> controller;
    if (!controller)
        controller = new VeskRecordScreenController(QCoreApplication::instance());
    return *controller;
}

VeskRecordScreenController::VeskRecordScreenController(QObject* parent) : QObject(parent)
{
    m_saveDirectory = VeskPath::temporaryDirectory() + QStringLiteral("/recordings");
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(
        SCContext::didStartRecordingNotification, [this](const Notification&) { didStartRecording(); }, this,
        NotificationCenter::Delivery::Queued);
    center.addObserver(
        SCContext::didStopRecordingNotification,
        [this](const Notification& notification) {
            std::optional<PlatformError> error;
            // A stop that carries a PlatformError as its object is passed on with it; any other
            // object means a stop without an error.
            if (notification.object.canConvert<PlatformError>())
                error = notification.object.value<PlatformError>();
            didStopRecording(error);
        },
        this, NotificationCenter::Delivery::Queued);
    center.addObserver(
        RecordingNotifications::startRecordingFromPanel(),
        [this](const Notification&) { startRecordingFromPanel(); }, this,
        NotificationCenter::Delivery::Queued);
    center.addObserver(
        RecordingNotifications::videoFailed(), [this](const Notification&) { videoRecordingFailed(); }, this,
        NotificationCenter::Delivery::Queued);
    connect(RecordingViewManager::shared().recordingTimers(), &VeskRecordingTimers::limitReached, this,
            &VeskRecordScreenController::limitReached);
    center.addObserver(
        UploadCancelledFromLogger, [this](const Notification&) { cancelRecordingFromLogger(); }, this,
        NotificationCenter::Delivery::Queued);
    // A recording still running when the application quits is cancelled
    // while the threads it stops on still stand.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            // m_recorder is tested by itself because a file recorder can exist while it does not
            // report that it is recording, and it must be cancelled too.
            if (m_recorder || recordingIsWaitingToStart() || isRecording()) {
                Log::info(QStringLiteral("[recorder] quitting: the recording in progress is cancelled"));
                cancelRecording();
            }
        });
}

VeskRecordScreenController::~VeskRecordScreenController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Either engine may be running. The live recorder is kept after its stop, so its existence alone
// proves nothing: it must also have been started and still be streaming.
bool VeskRecordScreenController::isRecording() const
{
    return (m_recorder && m_recorder->isRecording()) ||
           (m_hlsManager && m_liveStarted && m_hlsManager->streaming());
}

// m_state is stored first because postActionButtonStates() reads it; listeners of stateChanged
// come last and find the panel already updated.
void VeskRecordScreenController::setState(int state)
{
    m_state = state;
    RecordingViewManager::shared().updateRecordingState(state);
    postActionButtonStates(false);
    emit stateChanged(state);
}

void VeskRecordScreenController::setIsProcessing(bool processing)
{
    m_isProcessing = processing;
    postActionButtonStates(true);
    emit processingChanged(processing);
}

// Tells the action buttons whether they may be used; "state" is true when they may. setState(2)
// outside processing posts false with the tooltip, and so does setIsProcessing(true) in state 0.
// setIsProcessing(false) posts true with an empty tooltip.
void VeskRecordScreenController::postActionButtonStates(bool processingChanged)
{
    // Busy: processing began while nothing records, or (outside processing)
    // a recording state other than idle was set.
    const bool busy =
        processingChanged ? (m_isProcessing && m_state == 0) : (!m_isProcessing && m_state != 0);
    QVariantMap info;
    info.insert(QStringLiteral("state"), !busy);
    info.insert(QStringLiteral("tooltip"), busy ? BusyTooltip : QString());
    // One map serves both posts, as insert() replaces the tag of the round before.
    for (const int tag : {1, 3}) {
        info.insert(ActionButtonTag, tag);
        NotificationCenter::defaultCenter().post(ActionButtonStateChange, {}, info);
    }
}

// The state is checked as well because an engine may already report recording while the panel is
// still at ready (1). A paused recording (3) counts as started as long as its engine reports
// recording.
bool VeskRecordScreenController::recordingStarted() const
{
    return isRecording() && m_state >= RecordingViewManager::Recording;
}

// A cancel ends the wait at once, even while m_waitingToStart is still set.
bool VeskRecordScreenController::recordingIsWaitingToStart() const
{
    return m_waitingToStart && !m_cancelled;
}

bool VeskRecordScreenController::audioDetected() const
{
    return VeskMicrophoneMonitor::shared().audioDetected();
}

// Sets the microphone for the recorder only; changeAudioInputWithDevice() also remembers it in the
// preferences.
void VeskRecordScreenController::setAudioInput(const QString& microphone)
{
    m_audioInput = microphone;
}

void VeskRecordScreenController::changeAudioInputWithDevice(const QString& microphone)
{
    m_audioInput = microphone;
    // Choosing no microphone keeps the last remembered id.
    if (!microphone.isEmpty())
        VeskPreferences::setLastAudioId(microphone);
}

// One entry point for the record keys: depending on the state a press finishes, starts or prepares
// a recording, or is ignored. The order of the checks matters.
void VeskRecordScreenController::handleRecordKeysPressed(const QString& sender)
{
    // Handled first and always left here, so a pause request with nothing to pause cannot fall
    // through and start a recording.
    if (sender == QStringLiteral("VeskUserRequestedRecordingPauseNotification")) {
        if (m_state == RecordingViewManager::Recording || m_state == RecordingViewManager::Paused)
            pauseRecording();
        return;
    }
    // Must precede the switch: during the countdown the state is ready, which takes the default
    // branch and would start the pending recording a second time.
    if (recordingIsWaitingToStart())
        return;
    switch (m_state) {
    case RecordingViewManager::Recording:
    case RecordingViewManager::Paused:
    case RecordingViewManager::LimitReached:
        finishRecordingWithEventSource(sender);
        return;
    case RecordingViewManager::Stopped:
        return;
    default:
        break;
    }
    if (m_isProcessing) {
        Log::info(QStringLiteral("[recorder] the last recording is still processing: record keys ignored"));
        return;
    }
    // A chosen area waits: the keys start it.
    if (m_window && !m_window->selectionRect().isEmpty()) {
        startPendingRecording(m_window->selectionRect());
        return;
    }
    handleImmediateRegionSelection();
}

// Opens the recording window with an area already chosen and stops at ready. The capture itself
// waits for the next press of the record keys or for the panel.
void VeskRecordScreenController::handleImmediateRegionSelection()
{
    if (isRecording() || recordingIsWaitingToStart())
        return;
    VeskSessionPreferences& session = VeskSessionPreferences::sessionPreferences();
    QScreen* screen = session.getLastSelectionScreen();
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    openRecordingWindow(screen, false);
    // No window came up, so the state stays as it was.
    if (!m_window)
        return;
    // toAlignedRect() rounds outwards: a stored x of 10.4 with a width of 99.2 becomes x 10 and
    // width 100.
    QRect area = session.getLastVideoSelectionRect().toAlignedRect();
    const QRect screenFrame = m_window->recordingScreen() ? m_window->recordingScreen()->geometry() : QRect();
    // The last area is reused only if it lies wholly on this screen; one saved for another screen
    // layout gives way to the default.
    if (area.isEmpty() || !screenFrame.contains(area)) {
        // Two thirds of the screen, centred.
        const QSize size(screenFrame.width() * 2 / 3, screenFrame.height() * 2 / 3);
        // On a 1920 by 1080 screen at the origin the size is 1280 by 720 and the centre (959,
        // 539), so the area starts at (319, 179).
        area = QRect(screenFrame.center() - QPoint(size.width() / 2, size.height() / 2), size);
    }
    m_window->setSelectionRect(area);
    setState(RecordingViewManager::Ready);
}

// Unlike the region path this goes straight on to start the recording, so it also refuses while
// the last one is processing.
void VeskRecordScreenController::handleImmediateFullScreenSelection(QScreen* screen, bool skipIntro)
{
    if (isRecording() || recordingIsWaitingToStart() || m_isProcessing)
        return;
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    // screenAt() returns null when the point lies on no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    Log::info(QStringLiteral("[recorder] full-screen recording of %1%2")
                  .arg(screen ? screen->name() : QStringLiteral("(no screen)"),
                       skipIntro ? QStringLiteral(", intro skipped") : QString()));
    openRecordingWindow(screen, true);
    if (!m_window)
        return;
    setState(RecordingViewManager::Ready);
    startPendingRecording(m_window->selectionRect());
}

void VeskRecordScreenController::startRecordingFromPanel()
{
    // The camera recording drives the same panel; a start from it is then not meant for this
    // recorder.
    if (VeskCameraRecordingWindowController::drivesPanel(RecordingViewManager::shared().getRecordingView()))
        return;
    // Checked before recordingStarted(), which is also true for a paused recording and would
    // swallow the resume. pauseRecording() toggles, so here it resumes.
    if (m_state == RecordingViewManager::Paused) {
        pauseRecording();
        return;
    }
    if (recordingStarted() || recordingIsWaitingToStart() || m_state == RecordingViewManager::Stopped)
        return;
    // Nothing was set up beforehand: record the full screen, on the screen under the cursor.
    if (!m_window) {
        handleImmediateFullScreenSelection(nullptr, false);
        return;
    }
    startPendingRecording(m_window->selectionRect());
}

void VeskRecordScreenController::resetForTesting()
{
    // The countdown goes first so that it cannot start a recording during the teardown. It is a
    // raw pointer, hence the delete and the reset to null.
    if (m_countDown) {
        m_countDown->cancel();
        delete m_countDown;
        m_countDown = nullptr;
    }
    m_countDownLabel.reset();
    if (m_recorder)
        m_recorder->cancelRecording();
    m_recorder.reset();
    if (m_hlsManager)
        m_hlsManager->cancelRecording();
    m_hlsManager.reset();
    // Earlier live recorders are dropped at once instead of being kept for their last uploads.
    m_retiringHlsManagers.clear();
    m_liveStarted = false;
    m_mediaDetection.reset();
    closeRecordingWindow();
    // Written directly rather than through setState() and setIsProcessing(), so the reset emits no
    // signals and posts no button changes.
    m_state = 0;
    m_isProcessing = false;
    m_cancelled = false;
    m_waitingToStart = false;
    m_meetingType.clear();
    m_recordingSource.clear();
    RecordingViewManager::shared().resetForTesting();
}
