/*
 * Carries out the steps of launching and quitting by handing each one to the subsystem that owns
 * it. Several steps extend the LaunchSteps base, running its version as well as their own. The
 * object itself keeps little: a function that finds the status item, a meeting detector made on
 * first need, and a flag for the update host. The two update steps share that host, and whichever
 * runs first installs it.
 */
#include "shell/KivraLaunchSteps.h"

#include "capture/ScrollCaptureKivraFeature.h"
#include "settings/VeskPreferencesValidator.h"

#include "annotate/export/ExportFiles.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/ApplicationServices.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "notifications/KivraUpdateController.h"
#include "notifications/UpdateBannerPresenter.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/Permissions.h"
#include "platform/desktop/SystemNotifications.h"
#include "recordings/panels/MeetingDetector.h"
#include "service/URLSession.h"
#include "service/VeskAccountController.h"
#include "shell/KivraApplicationServices.h"
#include "shell/KivraRecordingCommands.h"
#include "shell/KivraStatusManager.h"
#include "shell/KivraUpdateHost.h"
#include "shell/RecordingControl.h"
#include "shell/VeskLaunchAtLoginHelper.h"
#include "shell/VeskStatusItemController.h"
#include "upload/ShareHandover.h"
#include "upload/TemporaryUploadFolders.h"
#include "upload/VeskAutoUploadController.h"
#include "upload/VeskUploadController.h"
#include "video/VideoEditWorkFolder.h"

// Takes a function rather than the item itself, so the status item is looked up when a step needs
// it and may be created after this object.
KivraLaunchSteps::KivraLaunchSteps(std::function<VeskStatusItemController*()> statusItem)
    : m_statusItem(std::move(statusItem))
{
}

KivraLaunchSteps::~KivraLaunchSteps() = default;

// Can be called again whenever a setting, the permission or the account changes, as it checks all
// the conditions afresh. Only the first one that fails is logged: with the permission and the
// account both missing, the log names the permission.
void KivraLaunchSteps::restartMeetingDetection()
{
    QString cause;
    if (!VeskPreferences::notificationsAutodetectedMeetings())
        cause = QStringLiteral("[meeting] meeting detection disabled");
    else if (!Permissions::shared().hasAccessibility())
        cause = QStringLiteral("[meeting] missing accessibility permission");
    else if (!VeskAccountController::hasValidAccount())
        cause = QStringLiteral("[meeting] no signed-in account");
    if (!cause.isEmpty()) {
        Log::info(cause);
        // Detection may be running from an earlier call, so a condition that no longer holds has
        // to stop it.
        stopMeetingDetection();
        return;
    }
    // The hooks are filled in before the detector is made, so it never exists without them.
    // Stopping keeps the detector, and a later restart uses it again.
    if (!m_detector) {
        MeetingDetector::Hooks& hooks = MeetingDetector::hooks();
        hooks.isRecording = [] { return KivraRecordingCommands::shared().isRecording(); };
        hooks.startRecordingFromMeeting = [](const QString& meetingType) {
            KivraRecordingCommands::shared().startScreenRecordingFromMeetingNotification(meetingType);
        };
        m_detector = std::make_unique<MeetingDetector>();
    }
    m_detector->startMonitoring();
}

void KivraLaunchSteps::stopMeetingDetection()
{
    // Before the first successful start there is no detector, and stopping does nothing.
    if (m_detector)
        m_detector->stopMonitoring();
}

void KivraLaunchSteps::clearRecentDocumentsAndDeliveredNotifications()
{
    // Nothing of ours goes into the desktop's recent documents.
    SystemNotifications::shared().removeAllDelivered();
    Log::info(QStringLiteral("[launch] delivered notices cleared"));
}

void KivraLaunchSteps::setDockIconHidden(bool hidden)
{
    LaunchSteps::setDockIconHidden(hidden);
    // The style code is told separately from the base class, so both must get the same value.
    Zovodazarize::setDockIconHidden(hidden);
}

void KivraLaunchSteps::startUploadController()
{
    VeskUploadController& uploads = VeskUploadController::sharedController();
    // Both a missing function and a function that returns null count as no status item. The
    // progress display is then not connected, and this step does not try again.
    VeskStatusItemController* statusItem = m_statusItem ? m_statusItem() : nullptr;
    if (!statusItem)
        return;
    statusItem->setUploadProgressProvider([&uploads] { return uploads.uploadProgress(); });
    // The status item is the receiver, so Qt drops the connection when it is destroyed. The
    // provider above holds a reference to the shared upload controller, which must stay alive as
    // long as the item may ask for progress.
    QObject::connect(&uploads, &VeskUploadController::uploadProgressChanged, statusItem,
                     &VeskStatusItemController::updateProgress);
}

void KivraLaunchSteps::beginListeningForScreenshots()
{
    Log::info(QStringLiteral("[autoupload] listening for new screenshots: %1")
                  .arg(VeskAutoUploadController::systemScreenshotDirectory()));
    VeskAutoUploadController::sharedController().beginListeningForScreenshots();
}

void KivraLaunchSteps::stopListeningForScreenshots()
{
    VeskAutoUploadController::sharedController().stopListeningForScreenshots();
}

// Only part of the clean-up is finished on return: the folder removal is queued in the background,
// so launching need not wait for it.
void KivraLaunchSteps::clearOlderCachedDrops()
{
    VeskSaveToDiskController::sharedController().clearOlderDrops();
    Log::info(QStringLiteral("[launch] old cached drops cleared"));
    // The temporary files of uploads that ended over a day ago go too.
    TemporaryUploadFolders::removeEndedInBackground();
    // So do the editors' exports and video edit results of over a day ago.
    Dispatch::background([] {
        // Taken once, so both folders are judged by the same moment however long the first removal
        // takes.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const int exports = TemporaryUploadFolders::removeEnded(ExportFiles::root(), QString(), {}, now);
        const int edits =
            TemporaryUploadFolders::removeEnded(VideoEditWorkFolder::root(), QString(), {}, now);
        Log::info(QStringLiteral("[launch] old exports removed: %1, old video edit folders removed: %2")
                      .arg(exports)
                      .arg(edits));
    });
    // Does not wait for the background work above, so the log lines of the two can come in either
    // order.
    clearOlderShareHandovers();
}

void KivraLaunchSteps::clearOlderShareHandovers()
{
    // Shares whose upload never ended (Kivra quit, or never started one).
    const Pasteboard* pasteboard = Pasteboard::named(Pasteboard::kivraPasteboardName);
    // The limit is the same clock time one day back: at 10:00 on a Tuesday, hand-overs from before
    // 10:00 on Monday go and newer ones stay, since their upload may still be under way.
    const int removed = ShareHandover::removeOlderThan(pasteboard ? pasteboard->handoverFolder() : QString(),
                                                       QDateTime::currentDateTime().addDays(-1));
    Log::info(QStringLiteral("[launch] hand-overs older than a day removed: %1").arg(removed));
}

void KivraLaunchSteps::startStatusHeartbeat()
{
    LaunchSteps::startStatusHeartbeat();
    KivraStatusManager::sharedManager().start();
}

void KivraLaunchSteps::stopStatusHeartbeat(std::function<void()> completion)
{
    // The stop never calls back, so quitting goes on at once.
    Log::info(QStringLiteral("[status] heartbeat stopped"));
    // The completion is passed on to the manager and is not called here.
    KivraStatusManager::sharedManager().stopWithCompletion(std::move(completion));
}

void KivraLaunchSteps::setURLCacheDiskCapacity(qint64 bytes)
{
    // The service's answers that may be cached stay in the cache folder.
    const QString folder = VeskPath::pathForCacheDirectory(QStringLiteral("webcache"));
    // The size is given in bytes and the folder lies under the application's cache directory.
    URLSession::shared().setDiskCache(folder, bytes);
    Log::info(QStringLiteral("[launch] web cache of %1 bytes in %2").arg(bytes).arg(folder));
}

void KivraLaunchSteps::applyLaunchAtLogin()
{
    LaunchSteps::applyLaunchAtLogin();
    VeskLaunchAtLoginHelper::setup();
}

void KivraLaunchSteps::clearStaleScrollingCaptures()
{
    // The feature's own storage is cleaned first, then the base class does its part.
    ScrollCaptureKivraFeature::shared().cleanStorage();
    LaunchSteps::clearStaleScrollingCaptures();
}

void KivraLaunchSteps::createMainWindow()
{
    // Only this application's own services can create the window. With any other implementation
    // installed the cast gives null and the base class step runs instead.
    auto* services = dynamic_cast<KivraApplicationServices*>(&ApplicationServices::shared());
    if (!services) {
        LaunchSteps::createMainWindow();
        return;
    }
    services->createWindowController();
    Log::info(QStringLiteral("[launch] main window created"));
}

// The host has to be in place before the update controller is used, so both steps below call this
// first. The flag makes the second call do nothing, so the host is not replaced and the banner
// presenter is not started twice.
void KivraLaunchSteps::ensureUpdateHost()
{
    if (m_updateHostInstalled)
        return;
    m_updateHostInstalled = true;
    // The host gets the function that finds the status item, not the item, which may not exist
    // yet.
    KivraUpdateController::setHost(std::make_shared<KivraUpdateHost>(m_statusItem));
    UpdateBannerPresenter::shared().start();
}

void KivraLaunchSteps::validateCertificates()
{
    ensureUpdateHost();
    KivraUpdateController::shared().certificates().validateCertificates();
}

void KivraLaunchSteps::checkForUpdates()
{
    ensureUpdateHost();
    KivraUpdateController::shared().checkAtLaunch();
}

bool KivraLaunchSteps::isValidAutoUploadConfiguration()
{
    // The validator makes the decision and also shows the alert of the next step, so the check and
    // the message come from one place.
    return VeskPreferencesValidator::sharedInstance().isValidAutoUploadConfiguration();
}

void KivraLaunchSteps::launchInvalidAutoUploadDestinationAlert()
{
    VeskPreferencesValidator::sharedInstance().launchInvalidAutoUploadDestinationAlert();
}
