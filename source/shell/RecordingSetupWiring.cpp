/*
 * Joins the recording setup, the camera-only preview and the camera recorder to the rest of the
 * shell by filling their hook tables. The lambdas capture nothing and look up the shared objects
 * when they run, so install() itself needs no account or menu to be present. A start request is
 * translated into a Setup value and handed to the recording commands; the view's other hooks
 * forward to the notes window, preferences, account, disk and analytics services.
 */
#include "shell/RecordingSetupWiring.h"

#include "service/ReportServiceClient.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/WindowServices.h"
#include "notifications/VeskNotification.h"
#include "recordings/control/VeskCameraRecorder.h"
#include "recordings/control/VeskRecordingHelper.h"
#include "recordings/panels/KivraRecordingHelperView.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "shell/CameraRecordingWindowAdapter.h"
#include "shell/KivraMenuCommands.h"
#include "shell/KivraRecordingCommands.h"
#include "shell/KivraSystemInfo.h"

#include <QScreen>

namespace {
// Reads one of the plan's two limits as a number. The answer is 0 when there is no account or no
// plan, and also when the stored value does not convert to an integer.
int planLimit(bool gif)
{
    const auto account = VeskAccountController::sharedController().account();
    const auto plan = account ? account->plan() : nullptr;
    if (!plan)
        return 0;
    return (gif ? plan->gifRecordingLimit() : plan->recordingLimit()).toInt();
}
} // namespace

void RecordingSetupWiring::install()
{
    VeskRecordingHelper::hooks().recordScreen = [](const VeskRecordingHelper::Request& request) {
        KivraRecordingCommands::Setup setup;
        // HD is asked for only with recording type 0; another type leaves it off.
        setup.inHD = request.recordingType == 0;
        setup.fullScreen = request.mode == 0;
        // Mode 2 records the camera without the screen, so it forces the camera on whatever the
        // request's own flag says. For mode 2 with cameraEnabled false, the setup has the camera
        // on, the screen off and fullScreen false; mode 0 gives the screen on and fullScreen true.
        setup.cameraEnabled = request.cameraEnabled || request.mode == 2;
        setup.screenEnabled = request.mode != 2;
        // A request without a microphone or camera becomes an empty id here, so the commands
        // receive strings and need no optional devices.
        setup.audioDevice = request.microphone ? request.microphone->uniqueId : QString();
        setup.camera = request.camera ? request.camera->uniqueId : QString();
        setup.cameraBubble = request.cameraBubble;
        setup.screen = request.screen;
        KivraRecordingCommands::shared().recordScreenFromSetup(QStringLiteral("button"), setup);
    };

    // A reference to the view's own table: the assignments below change the live hooks, and a copy
    // would leave the view unconnected.
    KivraRecordingHelperView::Hooks& view = KivraRecordingHelperView::hooks();
    view.showNotesWindow = [] { KivraRecordingCommands::shared().showNotesWindow(); };
    view.hideNotesWindow = [] { KivraRecordingCommands::shared().hideNotesWindow(); };
    view.toggleNotesWindow = [] { KivraRecordingCommands::shared().toggleNotesWindow(); };
    view.showPreferences = [](const QString& tab) { WindowServices::shared().showPreferences(tab); };
    view.upgradeAccount = [] {
        // There may be no menu commands object at the moment of the click; the request is then
        // dropped.
        if (KivraMenuCommands* commands = KivraMenuCommands::current())
            commands->perform(QStringLiteral("upgradeAccount:"));
    };
    view.showCameraOnlyPreview = [](const CaptureDevice& camera) {
        KivraRecordingCommands::shared().showCameraOnlyRecordingPreviewWithDevice(camera.uniqueId);
    };
    view.dismissCameraOnlyPreview = [] {
        KivraRecordingCommands::shared().dismissCameraOnlyRecordingPreview();
    };
    view.cameraOnlyPreviewChangeCamera = [](const CaptureDevice& camera) {
        KivraRecordingCommands::shared().cameraOnlyPreviewChangeCameraDevice(camera.uniqueId);
    };
    view.cameraOnlyPreviewChangeAudio = [](const std::optional<CaptureDevice>& microphone) {
        // Turning the microphone off arrives as an empty optional and is passed on as an empty id,
        // while the camera hooks always carry a device.
        KivraRecordingCommands::shared().cameraOnlyPreviewChangeAudioDevice(microphone ? microphone->uniqueId
                                                                                       : QString());
    };
    view.isProAccount = [] { return VeskAccountController::isProAccount(); };
    view.hasAccount = [] { return VeskAccountController::sharedController().account() != nullptr; };
    // The hook's flag is planLimit's gif argument: true asks for the GIF limit, false for the
    // video limit.
    view.recordingLimit = planLimit;
    view.isLowDiskSpace = [] { return KivraSystemInfo::isLowDiskSpace(); };
    view.track = [](const QString& event, const QVariantMap& properties, const QString& source) {
        AnalyticsReporter::shared().trackEvent(event, properties, source);
    };
    view.usageEvent = [](const QString& event) { ReportServiceClient::shared().trackEvent(event, {}); };

    VeskCameraRecorder::Hooks& recorder = VeskCameraRecorder::hooks();
    recorder.hideNotesWindow = [] { KivraRecordingCommands::shared().hideNotesWindow(); };
    recorder.showError = [](const QString& title, const QString& text) {
        VeskNotification::notifyErrorWithTitle(title, text);
    };
}

void RecordingSetupWiring::uninstall()
{
    VeskRecordingHelper::hooks() = {};
}

std::shared_ptr<CameraRecordingWindow> RecordingSetupWiring::makeCameraRecordingWindow(bool startImmediately)
{
    // The caller sees only the CameraRecordingWindow interface and shares the ownership of the
    // adapter.
    return std::make_shared<CameraRecordingWindowAdapter>(startImmediately);
}
