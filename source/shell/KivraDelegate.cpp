/*
 * Carries the application from start to quit. A first stage prepares the log, settings and seams;
 * the second builds the services, status item, controllers and monitors in an order where later
 * steps use earlier ones, and leaves the main window, the sign-in check and the memory release to
 * timers. Activation refreshes permissions, shortcuts and updates. Quitting first settles running
 * uploads, then one teardown takes things down, users before what they use. The window's hooks and
 * the services call back into this object, also before launch has finished, so such calls check
 * that the part exists.
 */
#include "shell/KivraDelegate.h"
#include "foundation/CommandServices.h"
#include "foundation/UploadServices.h"
#include "foundation/WindowServices.h"
#include "shell/WindowCloseMemoryRelease.h"

#include "annotate/editor/VeskAnnotateManager.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/LaunchSteps.h"
#include "foundation/URLs.h"
#include "foundation/VeskConstants.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/SuperKeyTranslator.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "mainwindow/VeskWindowController.h"
#include "notifications/KivraUpdateController.h"
#include "platform/BuildInfo.h"
#include "platform/ChildProcessRegistry.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NetworkReachability.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessMemory.h"
#include "platform/SessionKind.h"
#include "platform/UserDefaults.h"
#include "service/KivraCenterClient.h"
#include "service/SecureTokenManager.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"
#include "service/ui/VeskEnvironment.h"
#include "settings/KivraNewOnboardingManager.h"
#include "settings/KivraNewPermissionManager.h"
#include "settings/VeskPermissionsManager.h"
#include "settings/VeskProAccountPreferencesViewController.h"
#include "shell/KivraApplicationServices.h"
#include "shell/KivraFullScreenSpaceSupport.h"
#include "shell/KivraScriptingService.h"
#include "shell/KivraSeams.h"
#include "shell/KivraSystemProfile.h"
#include "shell/LaunchServices.h"
#include "shell/MainWindowControl.h"
#include "shell/UpgradeRequestHandler.h"
#include "shell/VeskStatusItemController.h"
#include "shell/VeskSupportManager.h"
#include "shell/VeskURLSchemeManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace {
void logSessionKind()
{
    // DISPLAY is set under XWayland too, so it cannot tell the two kinds apart and is only logged.
    if (SessionKind::isWayland())
        Log::info(
            QStringLiteral("[launch] session: Wayland; Kivra's windows through XWayland (%1), the screen "
                           "through the desktop portal's screenshots")
                .arg(qEnvironmentVariable("DISPLAY")));
    else
        Log::info(QStringLiteral("[launch] session: X11 (%1); the screen and shortcuts through the X server")
                      .arg(qEnvironmentVariable("DISPLAY")));
}

// The launch's requests (account, settings, push connection) have answered by
// then on a normal start.
constexpr int ReleaseStartMemoryAfterMs = 3000;
} // namespace

KivraDelegate::KivraDelegate(QObject* parent) : QObject(parent) {}

KivraDelegate::~KivraDelegate()
{
    // Covers an end that skipped the normal path; after a normal one the m_terminated flag makes
    // this call do nothing.
    applicationWillTerminate();
}

void KivraDelegate::applicationWillFinishLaunching()
{
    // Comes first because the steps below already write to the log.
    VeskSupportManager::sharedManager().initLogger();
    QCoreApplication::installTranslator(new SuperKeyTranslator(this));
    Log::info(QStringLiteral("[launch] Kivra %1 (%2) starting")
                  .arg(VeskConstants::applicationVersionString(), BuildInfo::environment()));
    logSessionKind();
    // Reading the settings file happens here; a damaged file was set aside and logged.
    UserDefaults::standard();
    // The video quality a paid account chose survives only when the defaults
    // know the plan: the saved account's, until the account controller is made.
    VeskAccountController::installSavedAccountStatus();
    VeskPreferences::registerDefaults();
    VeskAnnotateManager::registerAnnotateDefaults();
    VeskSupportManager::registerDefaults();
    // Needs the registered defaults above, as it reads the stored list of actions through the
    // preferences.
    topUpActions();
    m_crashReports.begin();
    Log::info(
        QStringLiteral("[launch] previous session crashed: %1")
            .arg(m_crashReports.previousSessionCrashed() ? QStringLiteral("true") : QStringLiteral("false")));
    KivraSeams::installBeforeLaunch();
}

void KivraDelegate::topUpActions()
{
    // Lists stored by earlier versions lack the window and previous-area
    // captures; each is added once, only when it is missing.
    QList<int> actions = VeskPreferences::actions();
    // A list of 12 or more entries is left as it is. One with 11 entries that holds neither
    // identifier grows to 13.
    if (actions.size() > 11)
        return;
    bool changed = false;
    for (int identifier : {11, 12}) {
        if (!actions.contains(identifier)) {
            // Appended at the end, so the order the list already has is kept.
            actions.append(identifier);
            changed = true;
        }
    }
    // Written back only after a change, so that an ordinary start does not store the list again.
    if (changed)
        VeskPreferences::setActions(actions, false);
}

void KivraDelegate::applicationDidFinishLaunching()
{
    Log::info(QStringLiteral("applicationDidFinishLaunching - start"));
    // Made before the seams are installed, since they are handed this object and the full-screen
    // support.
    m_services = std::make_shared<KivraApplicationServices>(this);
    m_fullScreenSupport = std::make_shared<KivraFullScreenSpaceSupport>();
    KivraSeams::installAtLaunch(this, m_services, m_fullScreenSupport);
    // Fetched after the seams are installed, as this reference serves for the rest of the launch.
    LaunchSteps& steps = LaunchSteps::shared();
    // The Settings panes: the deletion form's address.
    VeskProAccountPreferencesViewController::registerDefaults(VSKAPIv5::shared().baseURL());
    MainWindowControl::observeWindowNotifications();
    // The application can become active while the launch is still running; m_ready keeps the
    // update check out of such early calls.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
    if (const auto last = VeskAccountController::lastUsedAccount()) {
        if (const auto analytics = VeskSegmentClient::sharedClient())
            analytics->identifyAnonymousUser(last->uid());
        // Copied into plain strings so that the background task does not need the account object.
        const QString email = last->email();
        const QString userId = last->uid();
        Dispatch::background(
            [email, userId] { SecureTokenManager::shared().migrateLegacyTokenIfNeeded(email, userId); });
    }
    Log::info(
        QStringLiteral("[launch] previous session crashed: %1")
            .arg(m_crashReports.previousSessionCrashed() ? QStringLiteral("true") : QStringLiteral("false")));
    Log::info(QStringLiteral("%1").arg(VeskPath::draggingCacheDirectory()));
    if (m_crashReports.previousSessionCrashed()) {
        // The logs are read away from the main thread.
        const CrashReports reports = m_crashReports;
        // The task gets its own copies of the reports and the account, so it uses nothing of this
        // delegate from the other thread.
        const auto account = VeskAccountController::lastUsedAccount();
        Dispatch::background([reports, account] {
            reports.sendReportOfPreviousSession(
                account, VeskSupportManager::sharedManager().get2LatestLogsFilesContent());
        });
    }
    m_launchServices = new LaunchServices(this);
    new UpgradeRequestHandler(
        [this]() -> QWidget* {
            // Looked up at each request, because the main window is made later than this handler.
            // Until it is loaded the answer is null.
            return windowController() && windowController()->isWindowLoaded() ? windowController()->window()
                                                                              : nullptr;
        },
        this);
    steps.clearRecentDocumentsAndDeliveredNotifications();
    steps.initUserNotifications();
    steps.setURLCacheDiskCapacity(LaunchSteps::URLCacheDiskCapacity);
    steps.setDockIconHidden(!VeskPreferences::shouldShowIconInDock());

    Log::info(QStringLiteral("statusItem - start"));
    // Has to exist before the seams installed with it and before the main window, which takes its
    // anchor position and its settings menu from here.
    m_statusItem = std::make_unique<VeskStatusItemController>();
    connect(m_statusItem.get(), &VeskStatusItemController::quitRequested, this, &KivraDelegate::terminateApp);
    m_statusItem->show();
    KivraSeams::installWithStatusItem(this);
    Log::info(QStringLiteral("statusItem - finish"));

    // Called for its effect only: the shared account controller is made now, before the upload
    // controller starts.
    VeskAccountController::sharedController();
    steps.startUploadController();
    Log::info(QStringLiteral("[Kivra] UserAgent: %1").arg(URLs::userAgent()));
    steps.registerServicesProvider();
    startScripting();
    startReachabilityMonitoring();
    startDiagnostics();
    if (const auto analytics = VeskSegmentClient::sharedClient())
        analytics->sendAppLaunchedEvent();
    steps.beginListeningForScreenshots();
    steps.startStatusHeartbeat();
    if (!steps.isValidAutoUploadConfiguration())
        steps.launchInvalidAutoUploadDestinationAlert();
    // Only starts a timer; the main window itself is made once the event loop runs.
    loadWindowController();
    if (VeskEnvironment::isAvailable()) {
        auto* environment = new QAction(tr("Environment"), m_statusItem->menu());
        m_statusItem->menu()->insertAction(m_statusItem->menu()->actions().value(0), environment);
        // Placed at the top of the menu. For an empty menu value(0) is null, and insertAction then
        // appends.
        connect(environment, &QAction::triggered, this, &KivraDelegate::changeEnvironment);
    }
    // From here on activations also check for updates, and the URL scheme manager learns that the
    // application is ready. Both come after the services and the status item that commands may
    // need.
    m_ready = true;
    VeskURLSchemeManager::setAppIsReady(true);
    // Children of an earlier run (recorded by pid when they were started) are
    // ended; nothing is ever looked up by name.
    Log::info(QStringLiteral("[Kivra] Attempt recorder cleanup from prior sessions"));
    {
        // Lives only for this block; the cleanup needs the record of child processes just once.
        ChildProcessRegistry registry;
        m_launchServices->endLeftoverChildProcesses(registry);
    }
    steps.clearStaleScrollingCaptures();
    steps.clearOlderCachedDrops();
    steps.applyLaunchAtLogin();
    // Without a valid account the sign-in screen opens after a moment.
    QTimer::singleShot(2000, this, [] {
        // Asked when the timer fires, not when it is set, so a sign-in completed within the two
        // seconds keeps the screen from opening.
        if (VeskAccountController::hasValidAccount())
            return;
        Log::info(QStringLiteral("[launch] no account: showing the sign-in screen"));
        WindowServices::shared().showMainWindow();
    });
    Log::info(QStringLiteral("[Kivra] App folder location: %1")
                  .arg(QUrl::fromLocalFile(QCoreApplication::applicationDirPath()).toString()));
    m_launchServices->initializeAnalytics();
    m_launchServices->restartServices();
    // Reset before the new check for updates, so that a mark left by the previous run does not
    // count for this one.
    VeskPreferences::setAppUpdateDownloaded(false);
    KivraUpdateController::reportFailedInstall();
    steps.checkForUpdates();
    Log::info(QStringLiteral("[launch] ready"));
    // What the start allocated and freed (the launch steps, the first requests)
    // goes back to the system once they are done.
    QTimer::singleShot(ReleaseStartMemoryAfterMs, this, [] { ProcessMemory::releaseFreedMemory(); });
    // And what each window used, once it has gone.
    new WindowCloseMemoryRelease(this);
    Log::info(QStringLiteral("applicationDidFinishLaunching - finish"));
    // Sent last, so listeners find the services and the status item in place. The main window may
    // still be waiting for its timer.
    Q_EMIT ready();
}

void KivraDelegate::initializeAnalytics()
{
    // Null until the launch has made it; a window hook that calls earlier then has no effect, and
    // the launch calls this step itself.
    if (m_launchServices)
        m_launchServices->initializeAnalytics();
}

void KivraDelegate::restartServices()
{
    if (m_launchServices)
        m_launchServices->restartServices();
}

void KivraDelegate::applicationDidBecomeActive()
{
    // The user may have changed the permission in the system while another application was in
    // front.
    VeskPermissionsManager::shared().refreshAccessibilityPermission();
    NotificationCenter::defaultCenter().post(QStringLiteral("KivraDidGainFocusNotification"));
    // Checks again unless the last automatic check deferred the next one.
    if (m_ready)
        KivraUpdateController::shared().enableSparkle();
    const auto account = VeskAccountController::sharedController().account();
    const bool valid = VeskAccountController::isValidAccount(account);
    // Runs at each activation with a valid account, so registering must bear being repeated.
    if (valid)
        CommandServices::shared().registerHotkeys();
    if (VeskPreferences::shouldShowPrizeSteps())
        NotificationCenter::defaultCenter().post(KivraNotificationNames::UserDidAchieveGreatThings);
    // The validity test comes first because it guards the access to the account, which may be null
    // when nobody is signed in.
    if (valid && VeskPreferences::shouldShowOnboardingToMail(account->email()))
        WindowServices::shared().showOnboarding(account->email());
}

// Reached from the main window through its screenPermissionGranted hook.
void KivraDelegate::screenPermissionGranted()
{
    Log::info(QStringLiteral("[permissions] screen capture granted"));
    KivraUpdateController::shared().certificates().screenPermissionGranted();
}

void KivraDelegate::loadWindowController()
{
    // A moment later, on the main thread, once per run.
    QTimer::singleShot(100, this, [this] {
        // Tested when the timer fires: of two calls within 100 ms both timers run, but the second
        // finds the flag set and makes no second window.
        if (m_windowLoaded)
            return;
        m_windowLoaded = true;
        LaunchSteps::shared().createMainWindow();
    });
}

// Returns true when quitting may go on and false when the user keeps Kivra running. With uploads
// running it asks first and then blocks in a local event loop while they are cancelled, so other
// events are still handled inside this call.
bool KivraDelegate::applicationShouldTerminate()
{
    auto& services = ApplicationServices::shared();
    if (!services.isUploading()) {
        beginQuitting();
        stopStatusManagerOnAppTerminate();
        return true;
    }
    QMessageBox box;
    box.setText(QStringLiteral("Uploads in progress."));
    box.setInformativeText(
        QStringLiteral("Are you sure you want to quit? If you quit, all uploads will be canceled."));
    QPushButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    // Not application-modal: a capture overlay opened meanwhile still takes input.
    DialogPresenter::run(&box);
    // Anything but Yes counts as No, also closing the box. The relaunch watcher is called off
    // because this process stays.
    if (box.clickedButton() != yes) {
        VeskEnvironment::cancelRelaunchWatcher();
        return false;
    }
    beginQuitting();
    // Quit waits for the cancellations (drops being created are deleted through
    // the service), for 5 s at the most.
    // The completion may come after the wait gave up; it then finds nothing
    // of this call left to touch.
    QEventLoop wait;
    // Shared with the completion, which may run after this function has returned and its local
    // variables are gone.
    const auto finished = std::make_shared<bool>(false);
    QPointer<QEventLoop> waiting(&wait);
    QPointer<KivraDelegate> self(this);
    services.cancelAllUploads([self, waiting, finished] {
        *finished = true;
        // Skipped when the delegate has already been destroyed by the time a late completion
        // arrives.
        if (self)
            self->stopStatusManagerOnAppTerminate();
        if (waiting)
            waiting->quit();
    });
    // The completion may already have run inside the call above. Its quit() would then have come
    // before exec() and been lost, and the loop would wait the full 5 s for nothing.
    if (!*finished) {
        // Bound to the loop, so the timer cannot fire into it after it is gone.
        QTimer::singleShot(5000, Qt::PreciseTimer, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // Also true when the 5 s ran out: the user has agreed to quit, and unfinished cancellations do
    // not hold it back.
    return true;
}

void KivraDelegate::stopStatusManagerOnAppTerminate()
{
    LaunchSteps::shared().stopStatusHeartbeat({});
}

void KivraDelegate::beginQuitting()
{
    // A second quit request can arrive while the first one waits in its event loop; listeners
    // still hear quitStarted once.
    if (m_quitStarted)
        return;
    m_quitStarted = true;
    emit quitStarted();
}

void KivraDelegate::terminateApp()
{
    // exit(), not quit(): an open message box must not be able to hold it back.
    if (applicationShouldTerminate())
        QCoreApplication::exit(0);
}

void KivraDelegate::applicationWillTerminate()
{
    // Both the normal quit and the destructor can lead here; only the first call does the work.
    if (m_terminated)
        return;
    m_terminated = true;
    NotificationCenter::defaultCenter().removeObserver(this);
    // The scripting service goes first so that no outside command arrives while the parts it acts
    // on are taken down.
    delete m_scripting;
    UploadServices::shared().stopUploadMonitors();
    VeskAccountController::sharedController().archiveAccount();
    VeskPreferences::save();
    LaunchSteps::shared().stopListeningForScreenshots();
    LaunchSteps::shared().stopMeetingDetection();
    m_crashReports.end();
    // Comes after the account is archived and the preferences are saved, so that settings changed
    // by those steps are written out too.
    UserDefaults::standard().synchronize();
    Log::info(QStringLiteral("[app terminate] App terminate. %1").arg(QStringLiteral("(null)")));
    Log::info(QStringLiteral("[launch] terminating"));
    // Mirrors the launch in reverse: what was installed on the status item is removed while the
    // item still exists.
    KivraSeams::uninstallWithStatusItem();
    m_statusItem.reset();
    // Null when the application ends before the launch has made the services.
    if (m_services)
        m_services->closeWindows();
    // The seams were given the services and the full-screen support at launch, so they are removed
    // before this object drops its own references below.
    KivraSeams::uninstall();
    m_permissionsManager.reset();
    m_onboardingManager.reset();
    m_fullScreenSupport.reset();
    m_services.reset();
    // Last, so that lines logged during the teardown are flushed as well.
    VeskSupportManager::sharedManager().flush();
}

void KivraDelegate::changeEnvironment()
{
    // Reuses a window that is still there; a new one deletes itself when it is closed.
    if (!m_environment) {
        m_environment = new VeskEnvironment;
        m_environment->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_environment->windowDidLoad();
}

void KivraDelegate::startReachabilityMonitoring()
{
    // Network changes reach the push channel and the analytics client as
    // notifications.
    NetworkReachability* network = NetworkReachability::shared();
    // Without a monitor no reachability notification is posted in this run.
    if (!network)
        return;
    connect(network, &NetworkReachability::reachabilityChanged, this,
            [](NetworkReachability::Reachability reachability) {
                // A link that reaches only the local network or site counts as reachable; each
                // remaining state is posted as unreachable.
                const bool reachable = reachability == NetworkReachability::Reachability::Online ||
                                       reachability == NetworkReachability::Reachability::Site ||
                                       reachability == NetworkReachability::Reachability::Local;
                NotificationCenter::defaultCenter().post(reachable
                                                             ? KivraNotificationNames::NetworkReachable
                                                             : KivraNotificationNames::NetworkUnreachable);
            });
}

void KivraDelegate::startScripting()
{
    // The show and hide commands reach the main window through its seam.
    MainWindowControl::observeWindowNotifications();
    m_scripting = new KivraScriptingService(this);
    m_scripting->registerOnSessionBus();
}

void KivraDelegate::startDiagnostics()
{
    KivraSystemProfile::watchScreens(this);
    KivraCenterClient& client = KivraCenterClient::sharedClient();
    client.startMonitoring();
    // A fresh profile is gathered each time the client asks, so it shows the system as it is then
    // and not as it was at launch.
    client.setProfileSource([] { return KivraSystemProfile().gather(); });
}
