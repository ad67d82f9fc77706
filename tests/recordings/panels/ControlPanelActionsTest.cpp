// The panel's buttons: finish, pause and resume, restart and close with their
// confirmations, Escape, the low-disk alert before a start, drawing and notes.
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "recordings/panels/PanelTestSupport.h"
#include "recordings/panels/RecordingPanelImages.h"

#include <QKeyEvent>
#include <QWindow>

namespace {

// Drives the recording control panel through its buttons and Escape and checks what it asks of
// others. Requests to the recorder are read from the delegate's actions, those to the application
// from host, and starts from startPosts. What happens depends on the panel's recording state and
// on the delegate's waiting and started flags, so the tests set these first and clear the recorded
// calls before acting. Confirmations are answered through waitForAlert and answer, and their
// effects come later, so the tests wait for them.
void pressEscape(QWidget* window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the native window and not to the widget. windowHandle() is null until that
    // window exists, so the panel has to be made first.
    QApplication::sendEvent(window->windowHandle(), &press);
}

} // namespace

// The fixture for the panel's actions. It adds a shortcut to a running recording to what PanelTest
// provides.
class ControlPanelActionsTest : public PanelTest
{
protected:
    // A panel whose recording runs.
    void recording()
    {
        makePanel();
        // The delegate's answer and the panel's state are set together, because the panel also
        // asks the delegate whether the recording has started.
        delegate.started = true;
        panel->setRecordingState(RecordingView::RecordingStateRecording);
        // Calls made during the setup are dropped, so a test sees just those its own action
        // causes.
        delegate.calls.clear();
    }
};

TEST_F(ControlPanelActionsTest, MainButtonStartsOrFinishes)
{
    makePanel();
    panel->startStopButton()->click();
    EXPECT_EQ(startPosts, 1);
    // A start is posted and doesn't go through the delegate, so no action is recorded.
    EXPECT_TRUE(delegate.actions().isEmpty());

    for (int state : {RecordingView::RecordingStateRecording, RecordingView::RecordingStatePaused,
                      RecordingView::RecordingStateLimitReached}) {
        delegate.calls.clear();
        // Drawing is switched on in each pass to show that finishing switches it off again.
        VeskRecordingAnnotationWindowController::setIsDrawing(true);
        panel->setRecordingState(state);
        panel->startStopButtonClicked();
        EXPECT_EQ(delegate.actions(), QStringList{"finish"}) << state;
        EXPECT_FALSE(VeskRecordingAnnotationWindowController::isDrawing()) << state;
        EXPECT_EQ(panel->bezelDelegate(), nullptr) << "the paused notice goes";
    }
    // The same button finished three recordings and posted no further start.
    EXPECT_EQ(startPosts, 1);
}

TEST_F(ControlPanelActionsTest, PauseAndResumeToggleTheRecording)
{
    recording();
    panel->pauseButtonClicked();
    EXPECT_EQ(delegate.actions(), QStringList{"main"});
    // Pausing just sends "main" to the delegate, so the test reports the paused state itself.
    // Resuming sends the same "main" but sets the panel's state on its own, as the next check
    // shows.
    panel->setRecordingState(RecordingView::RecordingStatePaused);
    panel->resumeButtonClicked();
    EXPECT_EQ(panel->recordingState(), RecordingView::RecordingStateRecording);
    EXPECT_EQ(panel->bezelDelegate(), nullptr);
    EXPECT_EQ(delegate.actions(), (QStringList{"main", "main"}));
}

TEST_F(ControlPanelActionsTest, RestartAsksOnAWindowModalSheetAndCancelResumes)
{
    recording();
    panel->restartButtonClicked();
    EXPECT_EQ(delegate.actions(), QStringList{"main"}) << "paused before asking";
    EXPECT_FALSE(panel->isEnabledNotificationBezel()) << "that pause shows no notice";
    // The alert is not there as soon as the button is clicked, so the test waits for it.
    KivraAlert* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "Recording in progress");
    EXPECT_EQ(alert->informativeText(), "Are you sure you want to restart it?");
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    ASSERT_NE(panel->confirmationHostWindow(), nullptr);
    // The sheet hangs on a separate host window and not on the panel's window. That host is
    // removed after the answer, which is checked below.
    EXPECT_EQ(alert->parentWidget(), panel->confirmationHostWindow());
    EXPECT_EQ(panel->confirmationHostWindow()->objectName(), "alertWindow");
    EXPECT_FALSE(panel->isPanelEnabled()) << "disabled while the sheet is up";

    answer(alert, QStringLiteral("Cancel"));
    // The answer is handled later, and the panel being enabled again marks the end of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isPanelEnabled(); }, 3000));
    EXPECT_EQ(delegate.actions(), (QStringList{"main", "main"})) << "resumed";
    EXPECT_EQ(panel->recordingState(), RecordingView::RecordingStateRecording);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->confirmationHostWindow() == nullptr; }, 3000));

    // Already paused: Cancel leaves it paused.
    delegate.calls.clear();
    panel->setRecordingState(RecordingView::RecordingStatePaused);
    panel->hidePausedModal();
    panel->restartButtonClicked();
    answer(waitForAlert(), QStringLiteral("Cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isPanelEnabled(); }, 3000));
    // No "main" at all: the recording was neither paused again nor resumed. Cancel undoes a pause
    // only when the question itself caused it.
    EXPECT_TRUE(delegate.actions().isEmpty());
    EXPECT_EQ(panel->recordingState(), RecordingView::RecordingStatePaused);
}

TEST_F(ControlPanelActionsTest, ConfirmedRestartCancelsAndStartsAgain)
{
    // Source 0 starts again through the host's startInstantRecording and source 1 makes no host
    // call. "restart:1" is sent for source 1 or with a camera, and comes after the pause and
    // before the cancel.
    const struct
    {
        int source;
        bool camera;
        QStringList calls;
        QStringList host;
    } cases[] = {
        {0, false, {"main", "cancel"}, {"startInstantRecording"}},
        {0, true, {"main", "restart:1", "cancel"}, {"startInstantRecording"}},
        {1, false, {"main", "restart:1", "cancel"}, {}},
    };
    for (const auto& entry : cases) {
        // The preference is set before the panel is made, so the new panel is built with it.
        VeskPreferences::setShowWebCam(entry.camera);
        makePanel(entry.source);
        delegate.started = true;
        panel->setRecordingState(RecordingView::RecordingStateRecording);
        delegate.calls.clear();
        host.clear();
        panel->restartButtonClicked();
        answer(waitForAlert(), QStringLiteral("Restart"));
        // "cancel" is last in each expected list, so the list is complete once it appears. The
        // camera's "restart:0" follows about a second later and is waited for separately.
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.actions().contains("cancel"); }, 3000));
        EXPECT_EQ(delegate.actions(), entry.calls) << entry.source << entry.camera;
        EXPECT_EQ(host, entry.host);
        EXPECT_FALSE(panel->isPanelEnabled()) << "until the new recording's state";
        if (entry.source == 0) {
            EXPECT_TRUE(RecordingViewManager::shared().noAudioDetectedAlertShown());
        }
        if (entry.camera) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.actions().contains("restart:0"); }, 3000))
                << "the camera is back 1 s after the new start";
        }
        // Each case needs a new panel, and the shared manager keeps flags such as the no-audio
        // one, so both are cleared away before the next pass.
        delete panelWindow.data();
        RecordingViewManager::shared().resetForTesting();
    }
}

TEST_F(ControlPanelActionsTest, CloseOfAStartedRecordingAsksBeforeDeleting)
{
    recording();
    VeskRecordingAnnotationWindowController::setIsDrawing(true);
    panel->closeButton()->click();
    EXPECT_FALSE(VeskRecordingAnnotationWindowController::isDrawing());
    KivraAlert* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), "Are you sure you want to delete it?");
    answer(alert, QStringLiteral("Cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isPanelEnabled(); }, 3000));
    // One "main" is the pause before the question and the other the resume after Cancel. Nothing
    // is deleted.
    EXPECT_EQ(delegate.actions(), (QStringList{"main", "main"}));

    delegate.calls.clear();
    panel->closeClicked();
    answer(waitForAlert(), QStringLiteral("Delete recording"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.actions().contains("cancel"); }, 3000));
    // The panel is closed before the recording is cancelled. The order is part of the check.
    EXPECT_EQ(delegate.actions(), (QStringList{"main", "closePanel", "cancel"}));
    // Unlike after a confirmed restart, the panel isn't left disabled to wait for a new recording.
    EXPECT_TRUE(panel->isPanelEnabled());
    EXPECT_TRUE(host.isEmpty());
}

TEST_F(ControlPanelActionsTest, CloseBeforeTheRecordingStartsClosesTheSetupAndAPendingStart)
{
    // A pending start is cancelled before the panel closes. Without one, just the closing remains.
    const struct
    {
        bool waiting;
        QStringList calls;
    } cases[] = {{false, {"closePanel"}}, {true, {"cancel", "closePanel"}}};
    for (const auto& entry : cases) {
        makePanel();
        host.clear();
        delegate.waiting = entry.waiting;
        panel->closeClicked();
        // Nothing has been recorded yet, so there is nothing to confirm.
        EXPECT_EQ(shownAlert(), nullptr);
        EXPECT_EQ(delegate.actions(), entry.calls) << entry.waiting;
        EXPECT_EQ(host, (QStringList{"hideRecordingController", "hideWindow"}));
        delete panelWindow.data();
    }
}

TEST_F(ControlPanelActionsTest, AskingWhetherTheRecordingStartedChangesNothing)
{
    // The panel asks while it draws images, opens menus, closes and handles
    // Escape; a pending start must survive every one of those questions.
    makePanel();
    delegate.waiting = true;
    panel->updateMicrophoneButtonImage();
    panel->updateCameraButtonImage();
    panel->cameraButtonClicked();
    panel->micButtonClicked();
    // Shows that the panel really asked. Without this, the empty action list would also pass if no
    // question had been put.
    EXPECT_GT(delegate.startedQuestions, 0);
    EXPECT_TRUE(delegate.actions().isEmpty());
}

TEST_F(ControlPanelActionsTest, EscapeCancelsAStartingRecordingOnly)
{
    LogCapture log;
    makePanel();
    // Escape cancels during the countdown, does nothing once the recording has started or while an
    // alert is shown, and closes the setup like the close button when no start is pending.
    const struct
    {
        const char* name;
        bool waiting;
        bool started;
        bool alert;
        QStringList calls;
        QStringList host;
    } cases[] = {
        {"countdown", true, false, false, {"cancel"}, {}},
        {"started", false, true, false, {}, {}},
        {"alert shown", true, false, true, {}, {}},
        {"not started", false, false, false, {"closePanel"}, {"hideRecordingController", "hideWindow"}},
    };
    for (const auto& entry : cases) {
        delegate.calls.clear();
        host.clear();
        delegate.waiting = entry.waiting;
        delegate.started = entry.started;
        KivraAlert::setIsShown(entry.alert);
        pressEscape(panelWindow);
        // The flag is shared by the whole program, so it is reset at once and can't reach the next
        // case or another test.
        KivraAlert::setIsShown(false);
        EXPECT_EQ(delegate.actions(), entry.calls) << entry.name;
        EXPECT_EQ(host, entry.host) << entry.name;
    }
    // The log covers all four cases, so a single line means that just the countdown case took the
    // cancelling path.
    EXPECT_EQ(
        log.startingWith(QStringLiteral("[recorder] Escape pressed while the recording is starting: cancel"))
            .size(),
        1);
}

TEST_F(ControlPanelActionsTest, LowDiskSpaceWarnsOncePerRecordingBeforeStarting)
{
    lowDisk = true;
    makePanel();
    panel->startStopButtonClicked();
    KivraAlert* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "Low Disk Space");
    // This warning belongs to the panel's own window, unlike the restart question with its
    // separate host.
    EXPECT_EQ(alert->parentWidget(), panelWindow.data());
    // The start is held back until the warning is answered. OK then carries it on without a second
    // click.
    EXPECT_EQ(startPosts, 0);
    answer(alert, QStringLiteral("OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return startPosts == 1; }, 3000));
    EXPECT_TRUE(RecordingViewManager::shared().lowDiskSpaceAlertShown());

    panel->startStopButtonClicked();
    EXPECT_EQ(startPosts, 2) << "shown once per recording";
    EXPECT_EQ(shownAlert(), nullptr);

    // Without a panel window there is nowhere to warn: nothing starts.
    RecordingViewManager::shared().resetAlertFlags();
    auto* alone = VeskRecordingControlPanel::createPanelWithRecordingSource(0, 0, &delegate);
    alone->startStopButtonClicked();
    EXPECT_EQ(startPosts, 2);
    // This panel was made without a window to own it, so the test deletes it.
    delete alone;
}

TEST_F(ControlPanelActionsTest, DrawingToolsAndNotesToggleWithTheirTints)
{
    makePanel();
    panel->setRecordingState(RecordingView::RecordingStateRecording);
    delegate.calls.clear();
    panel->annotateButton()->click();
    EXPECT_TRUE(panel->annotatePickerVisible());
    EXPECT_TRUE(VeskRecordingAnnotationWindowController::isDrawing());
    // annotateImage() is the untinted picture, so a button image that differs from it means the
    // tint is on.
    EXPECT_NE(panel->annotateButton()->image(), panel->annotateImage()) << "tinted while drawing";
    ASSERT_EQ(analytics->events().size(), 1);
    EXPECT_EQ(analytics->events().at(0).name, "CTA clicked");
    EXPECT_EQ(analytics->events().at(0).source, "video_annotation_started");
    EXPECT_EQ(analytics->events().at(0).properties.value("source"), "panel");

    panel->cancelAnnotationMode();
    EXPECT_FALSE(panel->annotatePickerVisible());
    EXPECT_FALSE(VeskRecordingAnnotationWindowController::isDrawing());
    EXPECT_EQ(panel->annotateButton()->image(), panel->annotateImage());
    // The picker was reported once as opened and once as closed. The second cancel below must not
    // add a third entry.
    EXPECT_EQ(delegate.actions(), (QStringList{"picker:1", "picker:0"}));
    EXPECT_EQ(analytics->events().size(), 1) << "closing sends nothing";
    panel->cancelAnnotationMode();
    EXPECT_EQ(delegate.actions().size(), 2) << "nothing open, nothing to cancel";

    panel->notesButton()->click();
    EXPECT_TRUE(notesVisible);
    EXPECT_EQ(eventNames().last(), "notes_opened");
    EXPECT_EQ(analytics->events().last().source, "recording_controls");
    EXPECT_NE(panel->notesButton()->image(), panel->notesImage());
    panel->toggleNotes();
    EXPECT_EQ(panel->notesButton()->image(), panel->notesImage());
    // Notes were opened and closed, but just the opening is counted as an event.
    EXPECT_EQ(eventNames().count("notes_opened"), 1);
}
