// The life of one screen recording: the area window, the countdown, the
// capture, pause and resume, the plan's limit, finish, cancel and the errors.
#include "recordings/control/VeskRecordScreenController.h"

#include "capture/VeskSessionPreferences.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/MediaModule.h"
#include "foundation/RecordingEngineError.h"
#include "foundation/SupportURLConstants.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "livesegments/KivraSCKHLSManager.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "recordings/KivraMediaDetectionManager.h"
#include "recordings/RecordingErrors.h"
#include "recordings/RecordingNotifications.h"
#include "recordings/SCContext.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VSKCountDownLabel.h"
#include "recordings/control/VSKCountDownTimer.h"
#include "recordings/control/VeskRecordScreenWindow.h"
#include "recordings/control/VeskRecordingTimers.h"
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"
#include "recordings/panels/VeskRecordingControlPanel.h"
#include "service/VeskSegmentClient.h"
#include "video/VeskRecordConstants.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QUrl>

namespace {
// Without a client the event is dropped silently, so callers need no check of their own.
void track(const QString& name, const QVariantMap& properties = {})
{
    if (const auto client = VeskSegmentClient::sharedClient())
        client->trackEventForCurrentUser(name, properties);
}

// Below this the movie cannot be written safely.
constexpr qint64 MinimumFreeBytes = 200LL * 1024 * 1024;

// Error codes have a meaning only within their domain, so didStopRecording compares both before it
// takes a stop for the user's own.
const QString ScreenCaptureErrorDomain = QStringLiteral("com.apple.ScreenCaptureKit.SCStreamErrorDomain");
constexpr qint64 UserStoppedSharing = -3817;
} // namespace

// Replaces any earlier area window with a new one and connects its signals: closing it cancels,
// choosing an area starts, and moving the area takes the drawing limits along. The mode and type
// stored here hold for the whole recording.
void VeskRecordScreenController::openRecordingWindow(QScreen* screen, bool fullScreen)
{
    closeRecordingWindow();
    m_fullScreen = fullScreen;
    // Video or GIF is chosen when the recording is set up: the keys that
    // later start the chosen area do not change it.
    m_recordingType = VeskPreferences::shouldRecordInHD() ? 0 : 1;
    auto* window = new VeskRecordScreenWindow(screen);
    // The window deletes itself when closed, so closeRecordingWindow only has to close it and
    // forget the pointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_window = window;
    m_screen = window->recordingScreen();
    if (fullScreen)
        window->selectWholeScreen();
    connect(window, &VeskRecordScreenWindow::selectionCancelled, this, [this] {
        // Close and Escape cancel a pending start themselves.
        Log::info(QStringLiteral("[recorder] area selection closed: the pending recording is cancelled"));
        cancelRecording();
    });
    connect(window, &VeskRecordScreenWindow::selectionChosen, this, [this](const QRect& area) {
        // Only the first choice of an area counts: during the countdown or the recording another
        // one is ignored.
        if (m_state == RecordingViewManager::Ready && !recordingIsWaitingToStart() && !isRecording())
            startPendingRecording(area);
    });
    connect(window, &VeskRecordScreenWindow::confinementChanged, this, [this](const QRect& area) {
        if (VeskRecordingAnnotationWindowController::isDrawing() && !area.isEmpty())
            setAnnotationsConfinementRect(area, m_screen);
    });
    window->show();
    window->raise();
    if (!fullScreen)
        window->activateWindow();
    Log::info(QStringLiteral("[recorder] area window shown%1")
                  .arg(fullScreen ? QStringLiteral(" (whole screen)") : QString()));
}

// Takes down the recorder's own controls along with the area window. It may be called when neither
// is open, as the cancel path does.
void VeskRecordScreenController::closeRecordingWindow()
{
    closeOwnControls();
    if (m_window) {
        m_window->hide();
        m_window->close();
    }
    m_window = nullptr;
}

// Prepares everything between the chosen area and the capture: media libraries, final area, disk
// space, shared state, drawing and status indicator. Then it starts the countdown or, without one,
// the capture. An empty area stands for the whole screen. The checks that can fail come before
// m_waitingToStart is set.
void VeskRecordScreenController::startPendingRecording(const QRect& requestedArea)
{
    // The loading flag belongs to this check: a second request while the libraries load would
    // otherwise start the recording twice.
    if (isRecording() || recordingIsWaitingToStart() || (m_recorder && m_recorder->isStarting()) ||
        m_loadingMedia)
        return;
    // The first recording loads the media libraries first, off the main
    // thread; without them nothing can be recorded.
    if (!MediaModule::isLoaded()) {
        m_loadingMedia = true;
        // Cleared here, so that a cancel during the load is seen in the callback and the recording
        // does not start after all.
        m_cancelled = false;
        QPointer<VeskRecordScreenController> self(this);
        MediaModule::loadInBackground(this, [self, requestedArea](bool loaded) {
            if (!self)
                return;
            // Must be reset before the method calls itself again, or the check at its top would
            // refuse the call.
            self->m_loadingMedia = false;
            if (self->m_cancelled)
                return;
            if (loaded)
                self->startPendingRecording(requestedArea);
            else
                self->failToStart(
                    tr("Kivra could not load its recording components. Reinstall Kivra and try again."));
        });
        return;
    }
    QScreen* screen = m_window && m_window->recordingScreen() ? m_window->recordingScreen()
                                                              : QGuiApplication::primaryScreen();
    QRect area = requestedArea;
    if (area.isEmpty() && screen)
        area = screen->geometry();
    if (m_window && !m_fullScreen && screen) {
        // The recording window never gets smaller than its minimum.
        const int minimum = VeskRecordConstants::minimumWindowSize;
        // Grows the area to the minimum, then pushes it back onto the screen. On a screen spanning
        // 0 to 1919, an area 200 wide at x 1900 has its right edge at 2099; moving that edge to
        // 1919 puts the left one at 1720. Left and top are corrected last, so they win when the
        // area is larger than the screen.
        area.setWidth(qMax(area.width(), minimum));
        area.setHeight(qMax(area.height(), minimum));
        area.moveRight(qMin(area.right(), screen->geometry().right()));
        area.moveBottom(qMin(area.bottom(), screen->geometry().bottom()));
        area.moveLeft(qMax(area.left(), screen->geometry().left()));
        area.moveTop(qMax(area.top(), screen->geometry().top()));
        // The window shows the corrected area, so what the user sees is what gets recorded.
        m_window->setSelectionRect(area);
    }
    // A full disk gives a clear message before anything opens.
    QStorageInfo storage(m_saveDirectory.section(QLatin1Char('/'), 0, -2));
    // The folder must exist before the storage query, which describes the volume of an existing
    // path.
    QDir().mkpath(m_saveDirectory);
    storage.setPath(m_saveDirectory);
    // The limit is 200 x 1024 x 1024 = 209715200 bytes. An unknown size, reported as a negative
    // number, does not stop the recording.
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < MinimumFreeBytes) {
        failToStart(
            tr("There is not enough free disk space to record. Free up some disk space and try again."));
        return;
    }
    // These members are set before openRegionControls, which places the panel by them.
    m_captureRect = area;
    m_screen = screen;
    m_cancelled = false;
    // Stays true through the countdown and the start of the capture until didStartRecording. As
    // long as it is set, a request to finish counts as a cancel.
    m_waitingToStart = true;
    openRegionControls();
    RecordingViewManager::shared().setIsRecordingInitiated(true);
    RecordingViewManager::shared().resetAlertFlags();
    VeskSessionPreferences& session = VeskSessionPreferences::sessionPreferences();
    session.setLastScreen(screen);
    session.setIsSelectRegionLastRecording(!m_fullScreen);
    session.setIsCamOnlyLastRecording(false);
    // Only a region is remembered; a whole-screen recording leaves the last region as it was.
    if (!m_fullScreen)
        session.setRectForLastVideoScreenSelect(area);
    setState(RecordingViewManager::Ready);

    // Drawing is prepared for the recorded screen.
    if (VeskRecordingAnnotationWindowController* drawing = annotationWindowController()) {
        drawing->prepareForRecordingOn(screen);
        // Drawings of the previous recording go, so they cannot count as annotations of this one.
        drawing->resetDocument();
        if (m_fullScreen)
            drawing->setConfinementRect(QRect(), screen);
    }
    if (hooks().showStatusIndicator) {
        QPointer<VeskRecordScreenController> self(this);
        hooks().showStatusIndicator(
            [self] {
                if (!self)
                    return;
                // One click has two meanings: before the first video it gives up the start,
                // afterwards it finishes and keeps the recording.
                if (self->recordingIsWaitingToStart())
                    self->cancelRecording();
                else
                    self->finishRecordingWithEventSource(QStringLiteral("status_bar"));
            },
            [] {});
    }
    // The countdown of an earlier recording goes.
    if (m_countDown) {
        // Cancelled as well as deleted: deleteLater only acts once the event loop runs, and until
        // then the old timer must not start a recording.
        m_countDown->cancel();
        m_countDown->deleteLater();
        m_countDown = nullptr;
    }
    m_countDownLabel.reset();
    if (VeskPreferences::showCountDownOnHD())
        startCountDown();
    else
        startRecordingMovie();
}

// Shows the countdown and starts the capture when it has run out. The timer is a child of the
// controller; the label is owned through m_countDownLabel and follows the timer.
void VeskRecordScreenController::startCountDown()
{
    m_countDown = VSKCountDownTimer::initFrom(VeskRecordConstants::countDownSeconds, this);
    if (countDownTickMs > 0)
        m_countDown->setTickIntervalForTesting(countDownTickMs);
    QRect frame;
    if (!m_captureRect.isEmpty()) {
        // Centres a 180 by 180 label on the captured area. For an area of 800 x 600 at 0,0 the
        // centre is 399,299, so the label begins at 309,209. An empty area leaves the frame empty.
        const QSize size(180, 180);
        frame = QRect(m_captureRect.center() - QPoint(size.width() / 2, size.height() / 2), size);
    }
    m_countDownLabel = std::make_unique<VSKCountDownLabel>(m_countDown, m_window, frame, m_screen);
    QPointer<VSKCountDownTimer> timer(m_countDown);
    connect(m_countDown, &VSKCountDownTimer::tick, this,
            [](int remaining) { Log::info(QStringLiteral("[recorder] countdown %1").arg(remaining)); });
    connect(m_countDown, &VSKCountDownTimer::finished, this, [this, timer] {
        // The handler checks its own timer, not m_countDown, which may already point to a newer
        // one. A cancel just before the end also stops here.
        if (!timer || timer->wasCancelled() || m_cancelled)
            return;
        Log::info(QStringLiteral("[recorder] countdown ended"));
        // Hidden before the capture begins, so that the label does not show up in the recording.
        if (m_countDownLabel)
            m_countDownLabel->hide();
        startRecordingMovie();
    });
    m_countDown->start();
}

// Starts a recording into a movie file. This only asks for the capture; the state changes to
// Recording later, in didStartRecording.
void VeskRecordScreenController::startFileRecording()
{
    if (m_cancelled)
        return;
    m_recorder = std::make_unique<NonHLSManager>(m_saveDirectory);
    m_recorder->setDelegate(this);
    // Start of the waiting time that didStartRecording logs with the first video buffer.
    m_startWaitMs = QDateTime::currentMSecsSinceEpoch();
    if (m_window)
        m_window->setRecordingMode(true);
    // An empty rectangle means the whole screen, to the recorder as well as to captureDescription.
    const QRect area = m_fullScreen ? QRect() : m_captureRect;
    Log::info(QStringLiteral("[recorder] starting the capture of ") + captureDescription(area));
    QPointer<VeskRecordScreenController> self(this);
    NonHLSManager* recorder = m_recorder.get();
    recorder->startRecording(area, 0, [self, recorder](bool started) {
        // The recorder pointer serves as a mark first: if m_recorder no longer holds it, the
        // recorder was cancelled or replaced and must not be touched. A failed start gets no
        // message here, as nonHLSManagerDidFailToStart reports it.
        if (!self || !started || self->m_recorder.get() != recorder)
            return;
        if (self->m_cancelled) {
            recorder->cancelRecording();
            return;
        }
        self->m_mediaDetection = std::make_unique<KivraMediaDetectionManager>(false);
        self->scheduleMediaDetection();
    });
}

// Arms the check for a recording that gets no video. It is armed after the start and again after
// each resume, while a pause stops it, so paused time is not mistaken for missing video.
void VeskRecordScreenController::scheduleMediaDetection()
{
    if (!m_mediaDetection)
        return;
    QPointer<VeskRecordScreenController> self(this);
    m_mediaDetection->scheduleMediaDetectionWithDetectionBlock([self] {
        // A started session means that media has arrived, so the check then has nothing to report.
        if (!self || !self->isRecording() || SCContext::isSessionStarted() || !self->m_mediaDetection)
            return;
        Log::info(QStringLiteral("[non-hls] media detection finished"));
        // The counter's threshold for a file recording is 1: it posts that no
        // video came.
        self->m_mediaDetection->setEmptyVideoParts(1);
    });
}

// Turns a pending start into a running recording. It needs a recorder: the file one, or a live one
// whose m_liveStarted is already set. The state comparison relies on Ready being numbered below
// Recording, and it makes a repeated call harmless to the timers and the start event.
void VeskRecordScreenController::didStartRecording()
{
    if ((!m_recorder && !(m_hlsManager && m_liveStarted)) || m_cancelled ||
        m_state >= RecordingViewManager::Recording)
        return;
    Log::info(QStringLiteral("[recorder] first video buffer after %1 ms")
                  .arg(QDateTime::currentMSecsSinceEpoch() - m_startWaitMs));
    // From here on a request to finish really finishes instead of cancelling.
    m_waitingToStart = false;
    if (m_windowCamera)
        m_windowCamera->raise();
    RecordingViewManager& views = RecordingViewManager::shared();
    views.setIsRecordingInitiated(false);
    // The plan's limit, which depends on video or GIF, is counted from the first video, so the
    // countdown and the start-up time cost the user nothing.
    views.recordingTimers()->start(VeskRecordingTimers::planLimitSeconds(m_recordingType));
    setState(RecordingViewManager::Recording);
    QVariantMap properties{
        {QStringLiteral("type"), m_recordingType == 0 ? QStringLiteral("video") : QStringLiteral("gif")}};
    if (!m_meetingType.isEmpty())
        properties.insert(QStringLiteral("meeting_type"), m_meetingType);
    if (!m_recordingSource.isEmpty())
        properties.insert(QStringLiteral("source"), m_recordingSource);
    track(KivraConstants::TrackIdRecordScreenStart, properties);
    if (hooks().recordingStarted)
        hooks().recordingStarted();
}

// One button for both directions: Recording becomes Paused and Paused becomes Recording, with the
// timers following. In other states nothing happens. m_hlsManager alone does not prove a live
// recording, because it stays set after a finish; m_liveStarted tells whether it is the one
// running.
void VeskRecordScreenController::pauseRecording()
{
    RecordingViewManager& views = RecordingViewManager::shared();
    if (m_state == RecordingViewManager::Recording && m_hlsManager && m_liveStarted) {
        m_hlsManager->pauseRecording();
        views.recordingTimers()->pause();
        setState(RecordingViewManager::Paused);
        Log::info(QStringLiteral("[recorder] Recording paused"));
        track(KivraConstants::TrackIdRecordScreenPause);
    } else if (m_state == RecordingViewManager::Paused && m_hlsManager && m_liveStarted) {
        m_hlsManager->resumeRecording();
        views.recordingTimers()->resume();
        setState(RecordingViewManager::Recording);
        Log::info(QStringLiteral("[recorder] Recording resumed"));
        track(KivraConstants::TrackIdRecordScreenResume);
    } else if (m_state == RecordingViewManager::Recording && m_recorder) {
        m_recorder->pause();
        if (m_mediaDetection)
            m_mediaDetection->stopMediaDetection();
        views.recordingTimers()->pause();
        setState(RecordingViewManager::Paused);
        Log::info(QStringLiteral("[recorder] Recording paused"));
        track(KivraConstants::TrackIdRecordScreenPause);
    } else if (m_state == RecordingViewManager::Paused && m_recorder) {
        m_recorder->resume();
        scheduleMediaDetection();
        views.recordingTimers()->resume();
        setState(RecordingViewManager::Recording);
        Log::info(QStringLiteral("[recorder] Recording resumed"));
        track(KivraConstants::TrackIdRecordScreenResume);
    }
}

// Stops the clock and the capture, then lets the panel decide between prompt and finish. Only a
// recording that runs or is paused can reach the limit, so a repeated report is ignored.
void VeskRecordScreenController::limitReached()
{
    if (m_state != RecordingViewManager::Recording && m_state != RecordingViewManager::Paused)
        return;
    Log::info(QStringLiteral("[recorder] the plan's recording limit was reached"));
    // Paused first, so the movie never holds the prompt.
    if (m_recorder)
        m_recorder->pause();
    else if (m_hlsManager && m_liveStarted && m_state == RecordingViewManager::Recording)
        m_hlsManager->pauseRecording();
    RecordingViewManager::shared().recordingTimers()->pause();
    if (!RecordingViewManager::shared().getRecordingView() && !openLimitControls()) {
        // Without a panel nobody would react to the limit, so the recording is finished directly.
        // The state is one that finishRecordingWithEventSource accepts.
        m_state = RecordingViewManager::LimitReached;
        finishRecordingWithEventSource(QStringLiteral("limit"));
        return;
    }
    // The panel reports the limit, then offers the upgrade or, with the prompt
    // turned off, finishes the recording at once.
    setState(RecordingViewManager::LimitReached);
}

void VeskRecordScreenController::recordingPanelViewMainButtonClicked()
{
    pauseRecording();
}

void VeskRecordScreenController::recordingPanelViewFinishButtonClicked()
{
    finishRecordingWithEventSource(QStringLiteral("recording_controls"));
}

void VeskRecordScreenController::recordingPanelViewCancelButtonClicked()
{
    cancelRecording();
}

// The one way to end a recording and keep it; the source only goes into the log and the event. A
// pending start is cancelled instead, since there is nothing to keep. Afterwards a live recording
// is left to its uploader, while a file recording continues in processRecording once the movie is
// closed.
void VeskRecordScreenController::finishRecordingWithEventSource(const QString& source)
{
    if (recordingIsWaitingToStart()) {
        cancelRecording();
        return;
    }
    if (m_state != RecordingViewManager::Recording && m_state != RecordingViewManager::Paused &&
        m_state != RecordingViewManager::LimitReached)
        return;
    // A file recorder takes precedence, and a leftover live manager does not count without
    // m_liveStarted.
    const bool live = !m_recorder && m_hlsManager && m_liveStarted;
    if (!m_recorder && !live)
        return;
    Log::info(QStringLiteral("[recorder] finishing the recording (%1)").arg(source));
    stopTimersAndMonitor();
    VeskRecordingAnnotationWindowController::setIsDrawing(false);
    hideAnnotateWindow();
    // Set before the recorder is asked to stop, which is answered later: a second finish in the
    // meantime returns at the state check above.
    setState(RecordingViewManager::Stopped);
    QVariantMap properties = trackFinishEvent({{QStringLiteral("source"), source}});
    track(KivraConstants::TrackIdRecordScreenFinish, properties);
    if (hooks().screenRecordingFinished)
        hooks().screenRecordingFinished();
    if (hooks().recordingStopped)
        hooks().recordingStopped();
    closeRecordingWindow();
    if (hooks().setStatusProcessing)
        hooks().setStatusProcessing();
    if (live) {
        // The live uploader finalizes the drop (or falls back to an MP4).
        m_hlsManager->stopRecording();
        // The manager itself stays in m_hlsManager, so it can go on finishing. The next live start
        // moves it to the retiring list.
        m_liveStarted = false;
        setState(RecordingViewManager::Idle);
        return;
    }
    QPointer<VeskRecordScreenController> self(this);
    m_recorder->stopRecording([self](std::optional<QUrl> movie) {
        if (!self)
            return;
        self->m_recorder.reset();
        // Idle first: processing that begins while nothing records disables
        // the record buttons until it ends.
        self->setState(RecordingViewManager::Idle);
        self->setIsProcessing(true);
        if (!movie) {
            // No movie means no file to retry from, hence the empty address: the failure is
            // announced but nothing is added to the failed uploads.
            self->failProcessing(QUrl(), PlatformError{QStringLiteral("Kivra.Recording"),
                                                       1,
                                                       {},
                                                       tr("The recording could not be written.")});
            return;
        }
        self->processRecording(*movie);
    });
}

void VeskRecordScreenController::cancelRecording()
{
    cancelRecordingTracked(true);
}

// Drops whatever is pending or running and returns to Idle. It may be called with nothing to
// cancel; the cleanup still runs, but neither the event nor the recordingStopped hook follows.
// Callers that send their own failure event pass false for trackCancel.
void VeskRecordScreenController::cancelRecordingTracked(bool trackCancel)
{
    // Read first, because the steps below reset the very state it is made from.
    const bool active = recordingIsWaitingToStart() || isRecording() ||
                        (m_recorder && m_recorder->isStarting()) || m_state == RecordingViewManager::Ready ||
                        m_state == RecordingViewManager::LimitReached;
    // Set early, so that callbacks still on their way, from the media load, the countdown or the
    // start, see it and give up.
    m_cancelled = true;
    m_waitingToStart = false;
    if (m_countDown)
        m_countDown->cancel();
    if (m_countDownLabel)
        m_countDownLabel->hide();
    stopTimersAndMonitor();
    VeskRecordingAnnotationWindowController::setIsDrawing(false);
    hideAnnotateWindow();
    closeRecordingWindow();
    if (m_recorder) {
        // Kept until its cancel is done; at exit there is no event loop left to delete it.
        std::shared_ptr<NonHLSManager> recorder(m_recorder.release(), [](NonHLSManager* manager) {
            if (QCoreApplication::instance() && !QCoreApplication::closingDown())
                manager->deleteLater();
            else
                delete manager;
        });
        // The empty callback has one job: it holds the shared pointer until the recorder lets go
        // of it. m_recorder is already empty, so late answers no longer match it.
        recorder->cancelRecording([recorder] {});
    }
    if (m_hlsManager) {
        m_liveStarted = false;
        m_hlsManager->cancelRecording();
    }
    resetRecordingState();
    if (active && trackCancel) {
        Log::info(QStringLiteral("[recorder] recording cancelled"));
        track(KivraConstants::TrackIdRecordScreenCanceled);
    }
    if (active && hooks().recordingStopped)
        hooks().recordingStopped();
}

// Shared by finish and cancel. The detection is stopped before it is destroyed, and the status
// indicator goes too.
void VeskRecordScreenController::stopTimersAndMonitor()
{
    RecordingViewManager::shared().recordingTimers()->stop();
    if (m_mediaDetection)
        m_mediaDetection->stopMediaDetection();
    m_mediaDetection.reset();
    if (hooks().hideStatusIndicator)
        hooks().hideStatusIndicator();
}

void VeskRecordScreenController::resetRecordingState()
{
    m_waitingToStart = false;
    RecordingViewManager::shared().setIsRecordingInitiated(false);
    setState(RecordingViewManager::Idle);
}

// The common end of a start that did not work: report, cancel, signal, then a message through the
// hook or, without one, an alert. The cancel comes before the message, so the recorder is already
// idle when the user reads it.
void VeskRecordScreenController::failToStart(const QString& message)
{
    Log::error(QStringLiteral("[recorder] the recording did not start: %1").arg(message));
    AnalyticsReporter::shared().trackError(
        {RecordingErrors::domain(VideoRecordingError::start), qint64(VideoRecordingError::start), message},
        {});
    cancelRecording();
    emit recordingFailed(message);
    if (hooks().showFailure) {
        hooks().showFailure(tr("Screen Recording Failed"), message);
        return;
    }
    auto alert = std::make_unique<KivraAlert>();
    alert->setMessageText(tr("Screen Recording Failed"));
    alert->setInformativeText(message);
    alert->setAlertStyle(KivraAlert::Warning);
    alert.release()->beginSheetModalForWindow(nullptr);
}

void VeskRecordScreenController::nonHLSManagerDidFailToStart(NonHLSManager* manager, const QString& message)
{
    // A late failure from a recorder that was cancelled or replaced must not end the current
    // recording.
    if (manager != m_recorder.get())
        return;
    QVariantMap properties{{QStringLiteral("message"), message}};
    track(KivraConstants::TrackIdRecordingScreenCaptureFailed, properties);
    failToStart(message);
}

// Handles a capture that stopped by itself. A stop without an error needs nothing here, as the
// finish path gets its movie through its own callback. When the user ended the sharing from the
// system, it counts as a normal finish without an alert.
void VeskRecordScreenController::didStopRecording(const std::optional<PlatformError>& error)
{
    if (!error || (!m_recorder && !(m_hlsManager && m_liveStarted)))
        return;
    if ((error->domain == ScreenCaptureErrorDomain && error->code == UserStoppedSharing) ||
        (error->domain == RecordingEngineError::Domain &&
         error->code == RecordingEngineError::UserStoppedSharing)) {
        finishRecordingWithEventSource(QStringLiteral("system"));
        return;
    }
    VeskRecordingAnnotationWindowController::setIsDrawing(false);
    hideAnnotateWindow();
    // Asked before the finish or cancel below, which end the capture; the alert needs the answer
    // afterwards.
    const bool hasMedia = SCContext::isSessionStarted();
    Log::error(QStringLiteral("[recorder] the capture stopped: %1").arg(error->debugDescription()));
    // What was written so far is kept when it holds media.
    if (hasMedia && (m_state == RecordingViewManager::Recording || m_state == RecordingViewManager::Paused)) {
        finishRecordingWithEventSource(QStringLiteral("error"));
    } else {
        // Nothing worth keeping was written, so the attempt is dropped like a cancelled one.
        cancelRecording();
    }
    emit recordingFailed(error->localizedDescription());
    showRecordingErrorAlert(*error, hasMedia);
}

// Ends a recording that got no picture. It cancels instead of finishing, so no file goes on to
// processing. A report that comes after the recording has ended is ignored.
void VeskRecordScreenController::videoRecordingFailed()
{
    if (!isRecording() && !recordingIsWaitingToStart())
        return;
    Log::error(QStringLiteral("[recorder] no video reached the recording"));
    AnalyticsReporter::shared().trackError(
        {RecordingErrors::domain(VideoRecordingError::noVideo), qint64(VideoRecordingError::noVideo), {}},
        {});
    cancelRecording();
    emit recordingFailed(tr("No video was recorded."));
    if (hooks().showFailure) {
        hooks().showFailure(tr("Video not detected"), tr("No video was recorded."));
        return;
    }
    KivraAlert::videoNotDetectedAlert().release()->beginSheetModalForWindow(nullptr);
}

void VeskRecordScreenController::cancelRecordingFromLogger()
{
    // The caller may be on another thread, while the cancel touches windows and timers that belong
    // to the main one.
    Dispatch::onMainThread(this, [this] {
        cancelRecording();
        showRecordingErrorAlert(
            PlatformError{QStringLiteral("Kivra.Recording"), 2, {}, tr("The recording was cancelled.")},
            false);
    });
}

// Shows the error through the hook if there is one, else as an alert with a help button. The
// hasMedia flag only reaches the alert, not the hook.
void VeskRecordScreenController::showRecordingErrorAlert(const PlatformError& error, bool hasMedia)
{
    if (hooks().showFailure) {
        hooks().showFailure(tr("Recording error"), error.localizedDescription());
        return;
    }
    std::unique_ptr<KivraAlert> alert = KivraAlert::recordingErrorAlertWithError(error, hasMedia);
    QPushButton* help = alert->addButton(QMessageBox::Help);
    alert.release()->beginSheetModalForWindow(nullptr, [help](int) { Q_UNUSED(help); });
    QObject::connect(help, &QPushButton::clicked, [] {
        // Only web addresses are opened; an empty link or another scheme makes the button do
        // nothing.
        const QUrl link(SupportURLConstants::RecordingErrorHelpLink());
        if (link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http"))
            QDesktopServices::openUrl(link);
    });
}

// Text for the log: an area at 10,20 with 300 by 200 pixels gives "10,20 300x200".
QString VeskRecordScreenController::captureDescription(const QRect& area)
{
    if (area.isEmpty())
        return QStringLiteral("the whole screen");
    return QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
}
