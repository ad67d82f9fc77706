// The control panel's requests to the screen recorder and the drawing on the
// screen that it orchestrates.
#include "recordings/control/VeskRecordScreenController.h"

#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "recordings/SCContext.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskRecordScreenWindow.h"
#include "recordings/control/VeskRecordingScreenWindowController.h"
#include "recordings/panels/RecordingPanelHost.h"
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"
#include "recordings/panels/VeskRecordingControlPanel.h"
#include "service/VeskSegmentClient.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Connects the control panel, the drawing canvas and the recorder's state. The drawing controller
// is made on first use and then kept, while hiding works on the existing one and makes none. The
// panel in use is shared through RecordingViewManager. When it holds none, the recorder can open
// controls of its own, for a region recording or for the plan's limit, and they go again with the
// area window. Closing the panel cancels a start that is still pending but leaves a running
// recording going.
VeskRecordingAnnotationWindowController* VeskRecordScreenController::annotationWindowController()
{
    if (!m_annotationWindowController)
        m_annotationWindowController = new VeskRecordingAnnotationWindowController(this);
    return m_annotationWindowController;
}

void VeskRecordScreenController::showAnnotateWindowWithEventSource(const QString& source)
{
    VeskRecordingAnnotationWindowController* drawing = annotationWindowController();
    if (VeskRecordingScreenWindowController* host = RecordingPanelHost::recordingScreenWindowController()) {
        host->addAnnotationsView(drawing->view());
        // The canvas sits just below the recording controls.
        if (QWidget* canvas = drawing->canvasWindow()) {
            canvas->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            if (host->panelWindow())
                host->panelWindow()->raise();
        }
    }
    // Counted only when drawing is not yet on, so showing the canvas again during a drawing sends
    // no second event.
    if (!VeskRecordingAnnotationWindowController::isDrawing()) {
        if (const auto client = VeskSegmentClient::sharedClient())
            client->trackEventForCurrentUser(VeskRecordingAnnotationWindowController::AnnotationStartedEvent,
                                             {{QStringLiteral("source"), source}});
    }
}

// Shows or hides the drawing tools for the panel. Showing goes in order: the canvas is attached,
// its limits are set, it takes the keyboard, and the picker opens last.
void VeskRecordScreenController::annotationsShowPicker(bool show)
{
    VeskRecordingAnnotationWindowController* drawing = annotationWindowController();
    if (!show) {
        hideAnnotateWindow();
        drawing->showPicker(false);
        return;
    }
    showAnnotateWindowWithEventSource(QStringLiteral("recording_controls"));
    QScreen* screen = m_screen;
    // A region recording limits the drawing to the captured area. A whole-screen one gets the
    // screen's available geometry, which leaves out space such as a taskbar, or an empty rectangle
    // when the screen is gone.
    if (!m_fullScreen && !m_captureRect.isEmpty())
        drawing->setConfinementRect(m_captureRect, screen);
    else
        drawing->setConfinementRect(screen ? screen->availableGeometry() : QRect(), screen);
    setAnnotationsWindowKeyStatus(true);
    drawing->showPicker(true);
}

void VeskRecordScreenController::hideAnnotateWindow()
{
    // Tests the member instead of calling annotationWindowController(), which would create a
    // controller just to hide it.
    if (!m_annotationWindowController)
        return;
    m_annotationWindowController->showPicker(false);
    m_annotationWindowController->toggleAnnotationWindowKeyStatus(false);
    m_annotationWindowController->hideWindow();
    if (VeskRecordingScreenWindowController* host = RecordingPanelHost::recordingScreenWindowController())
        host->removeAnnotationsView();
}

void VeskRecordScreenController::setAnnotationsWindowKeyStatus(bool key)
{
    annotationWindowController()->toggleAnnotationWindowKeyStatus(key);
}

void VeskRecordScreenController::setAnnotationsConfinementRect(const QRect& rect, QScreen* screen)
{
    // Without a screen the earlier limits stay as they are.
    if (!screen)
        return;
    annotationWindowController()->setConfinementRect(rect, screen);
}

void VeskRecordScreenController::closeRecordingPanelView()
{
    RecordingViewManager& views = RecordingViewManager::shared();
    if (!views.getRecordingView())
        return;
    // Cleared before anything is closed, so a second call during the steps below returns at the
    // check above.
    views.setRecordingView(nullptr);
    if (VeskRecordingScreenWindowController* host = RecordingPanelHost::recordingScreenWindowController())
        host->hideWindow();
    // A start that is still pending goes with the panel.
    if (recordingIsWaitingToStart() || m_state == RecordingViewManager::Ready)
        cancelRecording();
    else
        closeRecordingWindow();
    if (m_annotationWindowController)
        m_annotationWindowController->toggleAnnotationWindowKeyStatus(false);
}

void VeskRecordScreenController::recordingFromRestart(bool fromRestart)
{
    m_fromRestart = fromRestart;
}

void VeskRecordScreenController::recordingPanelViewMicrophoneStateChanged(int state, bool wasUserInitiated)
{
    Log::info(QStringLiteral("[recorder] microphone %1%2")
                  .arg(state ? QStringLiteral("on") : QStringLiteral("muted"),
                       wasUserInitiated ? QStringLiteral(" by the user") : QString()));
}

void VeskRecordScreenController::recordingPanelViewCameraViewStateChanged(int state, int screen)
{
    Log::info(QStringLiteral("[recorder] camera view state %1 on screen %2").arg(state).arg(screen));
}

void VeskRecordScreenController::recordingPanelViewCameraDidChangeForDevice(
    const std::optional<CaptureDevice>& device)
{
    // Only a running recording has a capture to refresh; a camera chosen earlier needs nothing
    // here.
    if (!device || !isRecording() || m_windowCamera)
        return;
    // The bubble is made by the camera side; a new window of ours joins the capture.
    SCContext::refreshFilterForNewSelfWindows();
}

void VeskRecordScreenController::recordingPanelViewAudioDidChangeForDevice(
    const std::optional<CaptureDevice>& device)
{
    // Without a device the identifier becomes empty, so the previous device does not linger.
    m_audioInput = device ? device->uniqueId : QString();
}

void VeskRecordScreenController::recordingPanelViewFullScreenButtonClicked()
{
    // From Recording on the button does nothing: the area of a recording under way cannot be
    // swapped.
    if (m_state == RecordingViewManager::Idle || m_state == RecordingViewManager::Ready)
        handleImmediateFullScreenSelection(m_screen, false);
}

// Builds a panel and its host window without showing them; the callers decide on that. Returns
// false only when there is no screen at all, and then leaves any earlier controls in place. The
// userPlaced flag decides both where the panel goes and whether its place may be saved.
bool VeskRecordScreenController::openOwnControls(bool userPlaced)
{
    QScreen* screen = m_screen ? m_screen.data() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // One set of controls at a time: the earlier set goes before the shared recording view is
    // given the new panel.
    closeOwnControls();
    const bool region = !m_fullScreen && !m_captureRect.isEmpty();
    auto* controls = new VeskRecordingScreenWindowController(screen->geometry(), !region, this);
    if (region)
        controls->setRegionRect(m_captureRect);
    // Set before the panel is moved, so that putting it at a default place is not taken for the
    // user's choice.
    controls->setSavingSuppressed(!userPlaced);
    auto* panel = VeskRecordingControlPanel::createPanelWithRecordingSource(
        VeskRecordingControlPanel::SourceScreen, m_recordingType, this);
    RecordingViewManager::shared().setRecordingView(panel);
    controls->addRecordingPanelView(panel);
    // Where the user last left it, else the default place.
    if (userPlaced)
        controls->placePanelWindow();
    else if (region)
        controls->movePanelToRegionDefaultPosition();
    else
        controls->movePanelToFullScreenDefaultPosition();
    m_ownControls = controls;
    return true;
}

// Gives a region recording its controls when no panel is there yet. A whole-screen recording or an
// existing panel leaves everything as it is. The capture rectangle and screen must be set first,
// because openOwnControls reads both.
void VeskRecordScreenController::openRegionControls()
{
    if (m_fullScreen || RecordingViewManager::shared().getRecordingView() || !openOwnControls(true))
        return;
    m_ownControls->showWindow();
    const QRect frame = m_ownControls->panelWindow()->frameGeometry();
    Log::info(QStringLiteral("[recorder] the control panel shows the region recording at %1, %2 (%3 x %4)")
                  .arg(frame.x())
                  .arg(frame.y())
                  .arg(frame.width())
                  .arg(frame.height()));
}

// Makes sure a panel exists that can react to the limit. True means that it exists, not that it is
// visible: with the prompt turned off it stays hidden and still receives the state change that
// limitReached makes next.
bool VeskRecordScreenController::openLimitControls()
{
    // The panel's place is not the user's choice here: it is not stored.
    if (!openOwnControls(false))
        return false;
    // Without the prompt the panel finishes the recording at once: nothing
    // to show then.
    if (!VeskPreferences::shouldPromptOnLimitReached()) {
        Log::info(QStringLiteral("[recorder] the plan's limit finishes the recording (no prompt)"));
        return true;
    }
    m_ownControls->showWindow();
    Log::info(QStringLiteral("[recorder] the control panel shows the plan's limit"));
    return true;
}

void VeskRecordScreenController::closeOwnControls()
{
    // The member is emptied before the window is closed, so a nested call finds nothing left to
    // close.
    VeskRecordingScreenWindowController* controls = m_ownControls;
    m_ownControls = nullptr;
    if (!controls)
        return;
    RecordingViewManager& views = RecordingViewManager::shared();
    // The shared view is cleared only if it is this window's panel; a panel that someone else put
    // there stays registered.
    if (views.getRecordingView() && views.getRecordingView() == controls->recordingPanelView())
        views.setRecordingView(nullptr);
    controls->close();
    // Deleted from the event loop, as the call may come from a button inside these very controls.
    controls->deleteLater();
}
