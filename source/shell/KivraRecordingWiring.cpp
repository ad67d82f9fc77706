/*
 * Joins the shared screen recorder to the status item, the main window, the drops lists, the
 * screenshot controller and the meeting detector. Events flow out of the recorder through its
 * hooks and its processingChanged signal, while other parts ask about its state through small
 * functions installed here. The application delegate is held weakly, and the status item is
 * reached through it on each call, so a hook that fires after the delegate is gone does nothing.
 * uninstall() takes back the hooks that reach into the shell and deletes the drops views.
 */
#include "shell/KivraRecordingWiring.h"

#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "capture/VeskScreenshotController.h"
#include "dropsui/list/VeskDropsRecordingState.h"
#include "foundation/LaunchSteps.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskRecordScreenController.h"
#include "recordings/panels/MeetingDetector.h"
#include "recordings/panels/RecordingPanelHost.h"
#include "service/KivraCenterClient.h"
#include "shell/KivraDelegate.h"
#include "shell/KivraDropsRecordingViews.h"
#include "shell/KivraLaunchSteps.h"
#include "shell/KivraRecordingCommands.h"
#include "shell/KivraRecordingControl.h"
#include "shell/KivraSystemInfo.h"
#include "shell/MainWindowControl.h"
#include "shell/VeskStatusItemController.h"

#include <QPointer>

namespace {

// A guarded pointer: it turns null by itself when the views are deleted, whether by uninstall() or
// by a parent, so install() can tell whether to make new ones.
QPointer<KivraDropsRecordingViews>& dropsRecordingViews()
{
    static QPointer<KivraDropsRecordingViews> views;
    return views;
}

} // namespace

void KivraRecordingWiring::install(KivraDelegate* delegate)
{
    // Installed first, so that the shell's RecordingControl is already the real one when the
    // remaining connections are made.
    RecordingControl::install(std::make_shared<KivraRecordingControl>());
    VeskRecordScreenController& recorder = VeskRecordScreenController::sharedController();
    QPointer<KivraDelegate> owner(delegate);
    // Gives null once the delegate is destroyed. Each hook below captures a copy of this function
    // and tests its result before use.
    const auto statusItem = [owner]() -> VeskStatusItemController* {
        return owner ? owner->statusItemController() : nullptr;
    };

    // A tool chosen on the recording's picker makes the drawing window key,
    // so that the first stroke after the change draws.
    VSKAnnotationToolPicker::annotationsWindowKeyStatusHook() = [](bool key) {
        VeskRecordScreenController::sharedController().setAnnotationsWindowKeyStatus(key);
    };
    VeskRecordScreenController::Hooks& hooks = VeskRecordScreenController::hooks();
    hooks.showStatusIndicator = [statusItem](std::function<void()> finish, std::function<void()> webcam) {
        if (VeskStatusItemController* item = statusItem())
            item->setReadyForRecordingFullScreen(std::move(finish), std::move(webcam));
    };
    hooks.hideStatusIndicator = [statusItem] {
        if (VeskStatusItemController* item = statusItem())
            item->hideReadyForRecordingFullScreen();
    };
    hooks.setStatusProcessing = [statusItem] {
        if (VeskStatusItemController* item = statusItem())
            item->setProcessingRecording();
    };
    hooks.screenRecordingFinished = [] {
        // The recording controls are hidden first; the detector is told only when the launch steps
        // are a KivraLaunchSteps that has made one, otherwise that step is skipped.
        MainWindowControl::shared().hideRecordingController();
        // The meeting detector hears of every finished screen recording.
        if (auto* steps = dynamic_cast<KivraLaunchSteps*>(&LaunchSteps::shared());
            steps && steps->meetingDetector())
            steps->meetingDetector()->recordingFinished();
    };
    hooks.hideNotesWindow = [] { KivraRecordingCommands::shared().hideNotesWindow(); };
    hooks.hideRecordingController = [] { MainWindowControl::shared().hideRecordingController(); };
    hooks.startInstantRecording = [] { KivraRecordingCommands::shared().startInstantRecording(); };
    // What the machine looked like when a recording started and stopped; the
    // profile waits for child processes, so both run off the main thread.
    hooks.recordingStarted = [] {
        // Two separate jobs, so the disk space entry need not wait for the slower profile.
        Dispatch::background([] { KivraCenterClient::sharedClient().logSystemProfile(); });
        Dispatch::background([] { KivraSystemInfo::logHddSpace(); });
    };
    hooks.recordingStopped = [] {
        // One job for all three, which keeps the log entries in this order.
        Dispatch::background([] {
            KivraSystemInfo::logMemoryUsage();
            KivraSystemInfo::logMemoryStats();
            KivraSystemInfo::logHddSpace();
        });
    };

    // The optional is passed on untouched, so the status item itself sees the difference between
    // no value and a text.
    RecordingViewManager::shared().setTimeTextSink([statusItem](const std::optional<QString>& text) {
        if (VeskStatusItemController* item = statusItem())
            item->setupRecordingTimeViewWithValue(text);
    });
    // Unlike the hooks above, these two connections are made once, so the status item must already
    // exist when install() runs.
    if (VeskStatusItemController* item = statusItem()) {
        // The item is the context object of the connection below, which therefore ends when the
        // item is destroyed.
        item->setIsProcessingRecordingCheck(
            [] { return VeskRecordScreenController::sharedController().isProcessing(); });
        // The processing animation ends with the recording's processing.
        QObject::connect(&recorder, &VeskRecordScreenController::processingChanged, item,
                         [owner](bool processing) {
                             // Only the change to false matters: processingChanged(true) passes
                             // through without effect, and the following processingChanged(false)
                             // ends the animation.
                             if (!processing && owner)
                                 owner->statusItemSetProcessingDone();
                         });
    }
    VeskScreenshotController::shared().hooks().isRecording = [] {
        return VeskRecordScreenController::sharedController().isRecording();
    };
    // Three questions in order: recording, processing, and recording in the non-HLS way. The last
    // is false whenever nothing is being recorded, because the && stops before the view manager is
    // asked.
    VeskDropsRecordingState::install(
        [] { return VeskRecordScreenController::sharedController().isRecording(); },
        [] { return VeskRecordScreenController::sharedController().isProcessing(); },
        [] {
            return VeskRecordScreenController::sharedController().isRecording() &&
                   RecordingViewManager::isRecordingNonHLS();
        });
    // The recorder is handed out as its delegate interface. KivraRecordingPanelWiring::uninstall()
    // keeps this entry when it clears the others.
    RecordingPanelHost::hooks().recordScreenController = []() -> VeskRecordingControlPanelViewDelegate* {
        return &VeskRecordScreenController::sharedController();
    };
    // The drops lists show the running recording above their first row.
    if (!dropsRecordingViews())
        dropsRecordingViews() = new KivraDropsRecordingViews(delegate);
}

void KivraRecordingWiring::uninstall()
{
    // Deleting null is harmless, so this also holds when the views were never made or their parent
    // has already deleted them.
    delete dropsRecordingViews().data();
    VeskRecordScreenController::hooks() = {};
    VSKAnnotationToolPicker::annotationsWindowKeyStatusHook() = nullptr;
    RecordingViewManager::shared().setTimeTextSink({});
    // Replaced by a function that answers false instead of being emptied, so the screenshot
    // controller can still ask after the shutdown.
    VeskScreenshotController::shared().hooks().isRecording = [] { return false; };
    RecordingControl::install(nullptr);
}
