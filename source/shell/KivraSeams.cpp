#include "shell/KivraSeams.h"

#include "shell/KivraOpenFailedAlert.h"

#include "annotate/graphics/Image.h"
#include "capture/ScrollCaptureKivraFeature.h"
#include "foundation/LaunchSteps.h"
#include "foundation/MainScreenDensity.h"
#include "foundation/WindowServices.h"
#include "foundation/ui/images/ImageCache.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/FullScreenSpaceSupport.h"
#include "livesegments/HLSUploader.h"
#include "mainwindow/VeskWindowController.h"
#include "notifications/KivraUpdateController.h"
#include "platform/desktop/DesktopUrlHandler.h"
#include "recordings/KivraMediaDetectionManager.h"
#include "recordings/SCContext.h"
#include "service/VSKAPIv5.h"
#include "service/VeskSegmentClient.h"
#include "settings/VeskGeneralPreferencesViewController.h"
#include "settings/VeskPermissionsCheck.h"
#include "settings/VeskPermissionsManager.h"
#include "shell/KivraApplicationServices.h"
#include "shell/KivraDelegate.h"
#include "shell/KivraFullScreenSpaceSupport.h"
#include "shell/KivraLaunchSteps.h"
#include "shell/KivraMainWindowPanelsWiring.h"
#include "shell/KivraOpenFailedAlert.h"
#include "shell/KivraRecordingPanelWiring.h"
#include "shell/KivraRecordingWiring.h"
#include "shell/RecordingSetupWiring.h"
#include "shell/VeskJobCreator.h"
#include "shell/VeskLaunchAtLoginHelper.h"
#include "shell/VeskSupportManager.h"
#include "shell/VideoEditorWiring.h"
#include "upload/ClipboardImageReader.h"
#include "upload/VeskUploadController.h"
#include "video/VideoJobEnvironment.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <atomic>

namespace {
// The drop lists ask the service for thumbnails at the main screen's density,
// and the GIF job sizes its frames by it. Requests and jobs run on any thread,
// so they read a value kept on the main thread rather than the screen itself;
// the delegate's life bounds the watching.
void installMainScreenDensity(QObject* context)
{
    auto highDensity = std::make_shared<std::atomic_bool>(Zovodazarize::isRetina(nullptr));
    MainScreenDensity::setProvider([highDensity] { return highDensity->load(); });
    const auto update = [highDensity] { highDensity->store(Zovodazarize::isRetina(nullptr)); };
    const auto watch = [context, update](QScreen* screen) {
        if (screen)
            QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, context, update);
    };
    watch(QGuiApplication::primaryScreen());
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, context, [update, watch](QScreen* screen) {
        watch(screen);
        update();
    });
}
} // namespace

void KivraSeams::installBeforeLaunch()
{
    // Jobs of the upload queue are made by the application's job creator.
    VSKAPIv5::setJobCreatorFactory([] { return std::make_unique<VeskJobCreator>(); });
    // The log reports its errors to the analytics, which attach the latest logs.
    VeskSegmentClient::installAsReporter();
    VeskSegmentClient::setAttachmentLogProvider(
        [] { return VeskSupportManager::sharedManager().get2LatestLogsFilesContent(); });
    // The video editor, the recording set-up and the main window's panels are
    // reached through their hooks from the lower windows that open them.
    VideoEditorWiring::install();
    RecordingSetupWiring::install();
    KivraMainWindowPanelsWiring::install();
}

void KivraSeams::installAtLaunch(KivraDelegate* delegate, std::shared_ptr<KivraApplicationServices> services,
                                 std::shared_ptr<KivraFullScreenSpaceSupport> fullScreenSupport)
{
    // What the libraries ask of the running application's interface (uploads,
    // the status item, windows, commands); first, as everything below may ask.
    ApplicationServices::install(std::move(services));

    // Leftover recordings reach the failed uploads as MP4 through the engine's export.
    SCContext::installMovieExport();
    // A cancelled video upload is kept for a retry only when the engine finds
    // audio or video in its file.
    VeskUploadController::setMediaCheck(&KivraMediaDetectionManager::hasMediaInFileAt);
    // A picture pasted for upload is read at its own resolution, as the
    // annotator renders it.
    ClipboardImageReader::install(
        [](const QImage& picture) { return Image(picture).autoScaledBitmapRepWithBlock({}); });

    // The launch's steps reach the status item through the delegate.
    const QPointer<KivraDelegate> owner(delegate);
    LaunchSteps::install(std::make_shared<KivraLaunchSteps>(
        [owner]() -> VeskStatusItemController* { return owner ? owner->statusItemController() : nullptr; }));

    // The scrolling-capture and live-segment jobs are built by the job creator.
    ScrollCaptureKivraFeature::setJobCreatorFactory([] { return std::make_unique<VeskJobCreator>(); });
    HLSUploader::setJobCreatorFactory([] { return std::make_unique<VeskJobCreator>(); });

    // The main screen's density, and where a video drop's first frame goes:
    // where the drops list looks for pictures.
    installMainScreenDensity(delegate);
    VideoJobEnvironment::setThumbnailStore(
        [](const QImage& image, const QString& key) { ImageCache::shared().setImage(image, key); });

    // What Kivra may do comes from the desktop's facts, through the manager;
    // the windows it opens are the delegate's.
    PermissionsCheck::install(std::make_shared<VeskPermissionsCheck>());
    VeskPermissionsManager::Hooks& permissions = VeskPermissionsManager::hooks();
    permissions.screenPermissionGranted = [owner] {
        if (owner)
            owner->screenPermissionGranted();
    };
    // A screen refusal after an update resets the permissions the older copy held.
    permissions.isNeedToResetPermissions = [] {
        return KivraUpdateController::shared().certificates().isNeedToResetPermissions();
    };
    permissions.resetPermissions = [] { KivraUpdateController::shared().certificates().resetPermissions(); };
    permissions.showPermissionsWindowRestricted = [owner](bool restricted) {
        if (owner)
            owner->showPermissionsWindowRestricted(restricted);
    };
    permissions.showMainWindow = [owner]() -> QWidget* {
        WindowServices::shared().showMainWindow();
        return owner && owner->windowController() ? owner->windowController()->window() : nullptr;
    };

    // The General pane's launch at login.
    VeskGeneralPreferencesViewController::hooks().setLaunchAtLoginEnabled = [](bool enabled,
                                                                               const QString& source) {
        VeskLaunchAtLoginHelper::setLaunchAtLoginEnabled(enabled, VeskSegmentEvent::Source::medium(source));
    };

    // Windows that enter full screen ask the application's full-screen support.
    FullScreenSpaceSupport::install(std::move(fullScreenSupport));

    // Addresses, e-mails and files open through the watched xdg-open, for
    // every caller of QDesktopServices too; one the desktop opened nothing for
    // is told in an alert.
    DesktopUrlHandler::install();
    KivraOpenFailedAlert::install();
}

void KivraSeams::installWithStatusItem(KivraDelegate* delegate)
{
    // The recording commands, their status item states and the recording panels.
    KivraRecordingWiring::install(delegate);
    KivraRecordingPanelWiring::install();
}

void KivraSeams::uninstallWithStatusItem()
{
    KivraRecordingWiring::uninstall();
}

void KivraSeams::uninstall()
{
    ApplicationServices::install(nullptr);
    RecordingSetupWiring::uninstall();
    LaunchSteps::install(nullptr);
    VeskPermissionsManager::hooks() = {};
    VeskGeneralPreferencesViewController::hooks().setLaunchAtLoginEnabled = nullptr;
    FullScreenSpaceSupport::install(nullptr);
    KivraOpenFailedAlert::uninstall();
    DesktopUrlHandler::uninstall();
}
