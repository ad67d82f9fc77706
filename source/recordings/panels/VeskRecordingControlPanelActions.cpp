// What the panel's controls do: start, finish, pause, resume, restart, cancel
// and close with their confirmations, the drawing tools, the notes window, the
// Escape key and the low-disk and silent-microphone alerts.
#include "recordings/panels/VeskRecordingControlPanel.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "foundation/ui/windows/KivraAlertWindow.h"
#include "notifications/BezelDelegate.h"
#include "platform/Log.h"
#include "recordings/RecordingNotifications.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/panels/RecordingPanelHost.h"
#include "recordings/panels/RecordingPanelImages.h"
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"
#include "recordings/panels/VeskRecordingControlPanelViewDelegate.h"
#include "service/ui/UpgradePanelWindow.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

namespace {

// Shared by finishing and closing. The setter is called only when the flag is on, so ending a
// recording in which nothing was drawn changes nothing.
void clearDrawingFlag()
{
    if (VeskRecordingAnnotationWindowController::isDrawing())
        VeskRecordingAnnotationWindowController::setIsDrawing(false);
}

} // namespace

// One button for two jobs, told apart by the state: recording, paused and limit reached all lead
// to finishing, and any other state leads to a start. A start is posted as a notification instead
// of going to the delegate.
void VeskRecordingControlPanel::startStopButtonClicked()
{
    const int state = recordingState();
    if (state == RecordingStateRecording || state == RecordingStatePaused ||
        state == RecordingStateLimitReached) {
        finishRecording();
        return;
    }
    // The question is put once: showLowDiskSpaceAlert() sets the manager's flag, so a later click
    // with the flag still set skips this branch and starts at once. If the alert is refused, or
    // cannot open because there is no host window, the answer is false and nothing starts.
    if (RecordingPanelHost::isLowDiskSpace() && !RecordingViewManager::shared().lowDiskSpaceAlertShown()) {
        showLowDiskSpaceAlert([](bool proceed) {
            if (proceed)
                NotificationCenter::defaultCenter().post(RecordingNotifications::startRecordingFromPanel());
        });
        return;
    }
    NotificationCenter::defaultCenter().post(RecordingNotifications::startRecordingFromPanel());
}

// Puts the drawing flag, the paused modal and the upgrade windows away before the delegate hears
// of the finish. No confirmation is asked here, and without a delegate just the clean-up happens.
void VeskRecordingControlPanel::finishRecording()
{
    clearDrawingFlag();
    hidePausedModal();
    closeUpgradeWindows();
    if (VeskRecordingControlPanelViewDelegate* target = delegate())
        target->recordingPanelViewFinishButtonClicked();
}

void VeskRecordingControlPanel::closeUpgradeWindows()
{
    // The member is emptied before the prompt is hidden, so code that runs because of the hiding
    // finds no prompt to close again. deleteLater() leaves the deletion to the event loop, which
    // allows this call from within the prompt's own handlers.
    if (QWidget* prompt = m_remindUpgradeWindow) {
        m_remindUpgradeWindow = nullptr;
        prompt->hide();
        prompt->deleteLater();
    }
    // The shared upgrade window is ordered out but not deleted, unlike the prompt above.
    if (VeskUpgradeWindow* upgrade = VeskUpgradeWindow::sharedControllerIfLoaded())
        if (upgrade->window() && upgrade->window()->isVisible())
            upgrade->orderOut();
}

// The state is not changed here. The same delegate call serves for pausing and for resuming, so
// what it does depends on whether the recording runs at that moment.
void VeskRecordingControlPanel::pauseButtonClicked()
{
    hidePausedModal();
    if (VeskRecordingControlPanelViewDelegate* target = delegate())
        target->recordingPanelViewMainButtonClicked();
}

void VeskRecordingControlPanel::resumeButtonClicked()
{
    // The state is set first, so the panel already counts as recording when the delegate gets the
    // main button's click.
    setRecordingState(RecordingStateRecording);
    hidePausedModal();
    if (VeskRecordingControlPanelViewDelegate* target = delegate())
        target->recordingPanelViewMainButtonClicked();
}

// Cancels without asking. A caller that needs the user's consent has to get it first, as the
// restart and close handlers do through runConfirmation().
void VeskRecordingControlPanel::innerCancel()
{
    closeUpgradeWindows();
    if (VeskRecordingControlPanelViewDelegate* target = delegate())
        target->recordingPanelViewCancelButtonClicked();
}

// Returns true only when this call did the pausing, and the caller must keep that result to know
// whether to resume if the user declines. For a recording the user had already paused it returns
// false, so declining leaves it paused.
bool VeskRecordingControlPanel::pauseBeforeConfirmation()
{
    if (recordingState() != RecordingStateRecording || m_hasTransitionedToLimitReachedState)
        return false;
    // Cleared ahead of the delegate call, so the flag is already off while the pause is being
    // carried out.
    m_isEnabledNotificationBezel = false;
    hidePausedModal();
    if (VeskRecordingControlPanelViewDelegate* target = delegate())
        target->recordingPanelViewMainButtonClicked();
    return true;
}

// Shows the alert and returns; the decision arrives later through `answer`, true for the first
// button and false for any other response. `answer` is called only while the panel still exists,
// which is why the callers may capture `this` in it.
void VeskRecordingControlPanel::runConfirmation(std::unique_ptr<KivraAlert> alert,
                                                std::function<void(bool confirmed)> answer)
{
    // The sheet's host: an invisible window over the panel's screen, so the
    // question comes up in front of the recorded application.
    QWidget* own = hostWindow() ? hostWindow() : window();
    QScreen* screen = own ? own->screen() : nullptr;
    auto* host = new KivraAlertWindow(screen ? screen->geometry() : QRect());
    // Closing the host also deletes it, hence the guarded pointer used in the callback below.
    host->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmationHost = host;
    host->show();
    host->raise();
    // The panel is disabled while the question is up and is not enabled again here. Each `answer`
    // must do that itself on the paths where the panel stays in use.
    applyPanelEnabled(false);
    // The alert has to outlive this function, because the response comes after it has returned.
    // The unique_ptr therefore gives up ownership before the sheet begins.
    KivraAlert* shown = alert.release();
    m_confirmationAlert = shown;
    QPointer<VeskRecordingControlPanel> self(this);
    QPointer<KivraAlertWindow> hostGuard(host);
    shown->beginSheetModalForWindow(host, [self, hostGuard, answer](int response) {
        // The host is closed before the panel is checked. In the other order, a panel destroyed
        // during the question would leave the invisible window lying over the screen.
        if (hostGuard)
            hostGuard->close();
        if (!self)
            return;
        // Forgotten before `answer` runs, since the answer may cancel or restart the recording and
        // should not find the finished alert still registered.
        self->m_confirmationAlert = nullptr;
        answer(response == KivraAlert::FirstButtonReturn);
    });
}

// Pauses a running recording while the question is up. On refusal the panel is enabled again, and
// the recording resumes only if it was this click that paused it.
void VeskRecordingControlPanel::restartButtonClicked()
{
    const bool paused = pauseBeforeConfirmation();
    runConfirmation(KivraAlert::restartConfirmationAlert(), [this, paused](bool restart) {
        if (restart) {
            // The panel stays disabled until the new recording's state comes.
            restartRecording();
            return;
        }
        applyPanelEnabled(true);
        if (paused) {
            setRecordingState(RecordingStateRecording);
            hidePausedModal();
            if (VeskRecordingControlPanelViewDelegate* target = delegate())
                target->recordingPanelViewMainButtonClicked();
        }
    });
}

// A restart is a cancel with the delegate told beforehand that a new recording follows. For a
// camera recording the work here ends with the cancel; otherwise the new recording is started from
// here as well.
void VeskRecordingControlPanel::restartRecording()
{
    VeskRecordingControlPanelViewDelegate* target = delegate();
    if (m_isCameraRecording) {
        // Must come before the cancel below, so that the delegate knows of the restart by the time
        // it handles the cancel.
        if (target)
            target->recordingFromRestart(true);
        closeUpgradeWindows();
        if (target)
            target->recordingPanelViewCancelButtonClicked();
        return;
    }
    // Read once and kept, so the call with true here and the delayed call with false below belong
    // together even if the preference changes in between.
    const bool camera = VeskPreferences::shouldShowWebCam();
    if (camera && target)
        target->recordingFromRestart(true);
    closeUpgradeWindows();
    if (target)
        target->recordingPanelViewCancelButtonClicked();
    // Set before the new recording starts, so the silent-microphone alert already counts as shown
    // for it.
    RecordingViewManager::shared().setNoAudioDetectedAlertShown(true);
    RecordingPanelHost::startInstantRecording();
    if (camera) {
        // The delegate outlives the panel that the new recording replaces.
        QTimer::singleShot(RestartCameraDelayMs, qApp,
                           [target, guard = m_delegateObject, isObject = m_delegateIsObject] {
                               // If the delegate is a QObject, the guard tells whether it still
                               // exists after the delay. One that is not a QObject has just the
                               // null check, so it must outlive the delay.
                               if (target && (!isObject || guard))
                                   target->recordingFromRestart(false);
                           });
    }
}

// With a recording started, closing means discarding it, so the user is asked first. Without one
// the setup closes right away.
void VeskRecordingControlPanel::closeClicked()
{
    clearDrawingFlag();
    VeskRecordingControlPanelViewDelegate* target = delegate();
    if (target && target->recordingStarted()) {
        const bool paused = pauseBeforeConfirmation();
        runConfirmation(KivraAlert::cancelConfirmationAlert(), [this, paused](bool discard) {
            applyPanelEnabled(true);
            // The delegate is fetched again because the question may have stayed open for a long
            // time, and the one read before it may have been replaced since.
            VeskRecordingControlPanelViewDelegate* current = delegate();
            if (discard) {
                if (current)
                    current->closeRecordingPanelView();
                closeUpgradeWindows();
                if (current)
                    current->recordingPanelViewCancelButtonClicked();
                return;
            }
            if (paused) {
                setRecordingState(RecordingStateRecording);
                hidePausedModal();
                if (current)
                    current->recordingPanelViewMainButtonClicked();
            }
        });
        return;
    }
    // Nothing records yet: the setup closes, and a start that is pending
    // (the countdown) is cancelled with it.
    if (target) {
        // The pending start is cancelled before the view closes; otherwise the setup would go away
        // and the recording could still begin.
        if (target->recordingIsWaitingToStart())
            target->recordingPanelViewCancelButtonClicked();
        target->closeRecordingPanelView();
    }
    // Runs with or without a delegate, so the panel can be closed even when nobody is attached to
    // it.
    runOnMainThread([] {
        RecordingPanelHost::hideRecordingController();
        RecordingPanelHost::hideWindow();
    });
}

// Called by eventFilter() for an Escape press that is not a key repeat. It cancels a start that is
// waiting, or closes an enabled panel that records nothing. Once a recording has started Escape
// does nothing, so a stray press cannot discard it.
void VeskRecordingControlPanel::handleEscapeKey()
{
    QWidget* own = hostWindow() ? hostWindow() : window();
    if (!own || !own->isVisible() || KivraAlert::isShown())
        return;
    VeskRecordingControlPanelViewDelegate* target = delegate();
    // Tested first and without regard to m_isEnabled, so a countdown can be stopped even while the
    // panel is disabled.
    if (target && target->recordingIsWaitingToStart()) {
        Log::info(QStringLiteral("[recorder] Escape pressed while the recording is starting: cancel"));
        closeUpgradeWindows();
        target->recordingPanelViewCancelButtonClicked();
        return;
    }
    if (m_isEnabled && (!target || !target->recordingStarted()))
        closeClicked();
}

// Flips the picker's visibility and the drawing flag in one click. With both off, a click shows
// the picker, turns drawing on and tints the button; the next click undoes all three. The
// analytics event is sent on opening only.
void VeskRecordingControlPanel::annotateButtonClicked()
{
    const bool opening = !m_annotatePickerVisible;
    m_annotatePickerVisible = opening;
    if (opening)
        AnalyticsReporter::shared().trackEvent(
            QStringLiteral("CTA clicked"),
            QVariantMap{{QStringLiteral("campaign_term"), QStringLiteral("cta")},
                        {QStringLiteral("source"), QStringLiteral("panel")}},
            QStringLiteral("video_annotation_started"));
    const bool wasDrawing = VeskRecordingAnnotationWindowController::isDrawing();
    VeskRecordingAnnotationWindowController::setIsDrawing(!wasDrawing);
    annotateButton()->setImage(wasDrawing ? annotateImage()
                                          : RecordingPanelImages::tinted(annotateImage(), selectionColor()));
    if (VeskRecordingControlPanelViewDelegate* target = delegate())
        target->annotationsShowPicker(m_annotatePickerVisible);
}

// Reuses the toggle, and the check makes it harmless to call repeatedly: with the picker already
// hidden, a bare toggle would open it.
void VeskRecordingControlPanel::cancelAnnotationMode()
{
    if (m_annotatePickerVisible)
        annotateButtonClicked();
}

void VeskRecordingControlPanel::toggleNotes()
{
    RecordingPanelHost::toggleNotesWindow();
    // Asked after the toggle, so the event is sent for an opening that really took place and not
    // for a closing.
    if (RecordingPanelHost::isNotesWindowVisible())
        AnalyticsReporter::shared().trackEvent(QStringLiteral("notes_opened"), {},
                                               QStringLiteral("recording_controls"));
    updateNotesButton();
}

// The tint follows the notes window itself and not a flag kept in the panel. showEvent() calls
// this too, which catches a change made while the panel was hidden.
void VeskRecordingControlPanel::updateNotesButton()
{
    notesButton()->setImage(RecordingPanelHost::isNotesWindowVisible()
                                ? RecordingPanelImages::tinted(notesImage(), selectionColor())
                                : notesImage());
}

// A completion that was passed gets an answer in every case: false at once when there is no host
// window or the alert is already up, otherwise the user's choice.
void VeskRecordingControlPanel::showLowDiskSpaceAlert(std::function<void(bool)> completion)
{
    QWidget* own = hostWindow();
    if (!own || m_lowDiskSpaceAlert) {
        if (completion)
            completion(false);
        return;
    }
    RecordingViewManager::shared().setLowDiskSpaceAlertShown(true);
    KivraAlert* alert = KivraAlert::lowDiskSpaceAlert().release();
    m_lowDiskSpaceAlert = alert;
    QPointer<VeskRecordingControlPanel> self(this);
    alert->beginSheetModalForWindow(own, [self, completion](int response) {
        if (self)
            self->m_lowDiskSpaceAlert = nullptr;
        // Called even if the panel has gone by now, so a completion must not count on the panel
        // still being there.
        if (completion)
            completion(response == KivraAlert::FirstButtonReturn);
    });
}

// The already-shown flag is set before the alert appears and stays set if the first button is
// chosen, which also hides the panel's window. Any other response clears it, so the alert may come
// up again.
void VeskRecordingControlPanel::showMicrophoneNotDetectedAlert(std::function<void(bool)> completion)
{
    QWidget* own = hostWindow();
    if (!own || m_notDetectedAlert) {
        if (completion)
            completion(false);
        return;
    }
    RecordingViewManager::shared().setNoAudioDetectedAlertShown(true);
    KivraAlert* alert = KivraAlert::microphoneNotDetectedAlert().release();
    m_notDetectedAlert = alert;
    QPointer<VeskRecordingControlPanel> self(this);
    alert->beginSheetModalForWindow(own, [self, completion](int response) {
        if (self)
            self->m_notDetectedAlert = nullptr;
        if (response == KivraAlert::FirstButtonReturn) {
            RecordingPanelHost::hideWindowIgnoringSheet();
            if (completion)
                completion(true);
            return;
        }
        RecordingViewManager::shared().setNoAudioDetectedAlertShown(false);
        if (completion)
            completion(false);
    });
}
