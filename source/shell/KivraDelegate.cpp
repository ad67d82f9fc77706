#include "KivraDelegate.h"

#include "BuildInfo.h"
#include "ChildProcessRegistry.h"
#include "KivraApplicationServices.h"
#include "LaunchServices.h"
#include "KivraNotificationNames.h"
#include "NotificationCenter.h"
#include "VeskEnvironment.h"
#include "VeskAccountController.h"
#include "VeskSegmentClient.h"
#include "VeskURLSchemeManager.h"
#include "Dispatch.h"
#include "Log.h"
#include "SecureTokenManager.h"
#include "URLs.h"
#include "VeskPath.h"
#include "UserDefaults.h"
#include "VSKAPIv5.h"
#include "VeskConstants.h"
#include "VeskJobCreator.h"
#include "VeskPreferences.h"
#include "VeskStatusItemController.h"
#include "VeskSupportManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QAction>
#include <QMenu>
#include <QNetworkInformation>
#include <QTimer>

KivraDelegate::KivraDelegate(QObject* parent) : QObject(parent) {}

KivraDelegate::~KivraDelegate()
{
    applicationWillTerminate();
}

void KivraDelegate::applicationWillFinishLaunching()
{
    VeskSupportManager::sharedManager().initLogger();
    Log::info(QStringLiteral("[launch] Kivra %1 (%2) starting")
                  .arg(VeskConstants::applicationVersionString(), BuildInfo::environment()));
    // Reading the settings file happens here; a damaged file was set aside and logged.
    UserDefaults::standard();
    VeskPreferences::registerDefaults();
    VeskSupportManager::registerDefaults();
    topUpActions();
    VSKAPIv5::setJobCreatorFactory([] { return std::make_unique<VeskJobCreator>(); });
    VeskSegmentClient::installAsReporter();
    VeskSegmentClient::setAttachmentLogProvider(
        [] { return VeskSupportManager::sharedManager().get2LatestLogsFilesContent(); });
}

void KivraDelegate::topUpActions()
{
    // Lists stored by earlier versions lack the window and previous-area
    // captures; each is added once, only when it is missing.
    QList<int> actions = VeskPreferences::actions();
    if (actions.size() > 11)
        return;
    bool changed = false;
    for (int identifier : {11, 12}) {
        if (!actions.contains(identifier)) {
            actions.append(identifier);
            changed = true;
        }
    }
    if (changed)
        VeskPreferences::setActions(actions, false);
}

void KivraDelegate::applicationDidFinishLaunching()
{
    Log::info(QStringLiteral("applicationDidFinishLaunching - start"));
    m_services = std::make_shared<KivraApplicationServices>(this);
    ApplicationServices::install(m_services);
    if (const auto last = VeskAccountController::lastUsedAccount()) {
        if (const auto analytics = VeskSegmentClient::sharedClient())
            analytics->identifyAnonymousUser(last->uid());
        const QString email = last->email();
        const QString userId = last->uid();
        Dispatch::background([email, userId] { SecureTokenManager::shared().migrateLegacyTokenIfNeeded(email, userId); });
    }
    Log::info(QStringLiteral("%1").arg(VeskPath::draggingCacheDirectory()));
    m_launchServices = new LaunchServices(this);

    Log::info(QStringLiteral("statusItem - start"));
    m_statusItem = std::make_unique<VeskStatusItemController>();
    connect(m_statusItem.get(), &VeskStatusItemController::quitRequested, this, &KivraDelegate::terminateApp);
    m_statusItem->show();
    Log::info(QStringLiteral("statusItem - finish"));

    VeskAccountController::sharedController();
    Log::info(QStringLiteral("[Kivra] UserAgent: %1").arg(URLs::userAgent()));
    startReachabilityMonitoring();
    if (const auto analytics = VeskSegmentClient::sharedClient())
        analytics->sendAppLaunchedEvent();
    if (VeskEnvironment::isAvailable()) {
        auto* environment = new QAction(tr("Environment"), m_statusItem->menu());
        m_statusItem->menu()->insertAction(m_statusItem->menu()->actions().value(0), environment);
        connect(environment, &QAction::triggered, this, &KivraDelegate::changeEnvironment);
    }
    m_ready = true;
    VeskURLSchemeManager::setAppIsReady(true);
    // Children of an earlier run (recorded by pid when they were started) are
    // ended; nothing is ever looked up by name.
    Log::info(QStringLiteral("[Kivra] Attempt recorder cleanup from prior sessions"));
    {
        ChildProcessRegistry registry;
        m_launchServices->endLeftoverChildProcesses(registry);
    }
    // Without a valid account the sign-in screen opens after a moment.
    QTimer::singleShot(2000, this, [] {
        if (!VeskAccountController::hasValidAccount())
            ApplicationServices::shared().showMainWindow();
    });
    m_launchServices->initializeAnalytics();
    m_launchServices->restartServices();
    Log::info(QStringLiteral("[launch] ready"));
    Log::info(QStringLiteral("applicationDidFinishLaunching - finish"));
    Q_EMIT ready();
}

bool KivraDelegate::applicationShouldTerminate()
{
    auto& services = ApplicationServices::shared();
    if (!services.isUploading())
        return true;
    QMessageBox box;
    box.setText(QStringLiteral("Uploads in progress."));
    box.setInformativeText(QStringLiteral("Are you sure you want to quit? If you quit, all uploads will be canceled."));
    QPushButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != yes) {
        VeskEnvironment::cancelRelaunchWatcher();
        return false;
    }
    // Quit waits for the cancellations (drops being created are deleted through
    // the service), for 5 s at the most.
    QEventLoop wait;
    bool finished = false;
    services.cancelAllUploads([&wait, &finished] {
        finished = true;
        wait.quit();
    });
    if (!finished) {
        QTimer::singleShot(5000, Qt::PreciseTimer, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return true;
}

void KivraDelegate::terminateApp()
{
    if (applicationShouldTerminate())
        QCoreApplication::quit();
}

void KivraDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    NotificationCenter::defaultCenter().removeObserver(this);
    ApplicationServices::shared().stopUploadMonitors();
    VeskAccountController::sharedController().archiveAccount();
    VeskPreferences::save();
    UserDefaults::standard().synchronize();
    Log::info(QStringLiteral("[app terminate] App terminate. %1").arg(QStringLiteral("(null)")));
    Log::info(QStringLiteral("[launch] terminating"));
    m_statusItem.reset();
    if (m_services)
        m_services->closeWindows();
    ApplicationServices::install(nullptr);
    m_services.reset();
    VeskSupportManager::sharedManager().flush();
}

void KivraDelegate::changeEnvironment()
{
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
    if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance())
        return;
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [](QNetworkInformation::Reachability reachability) {
                const bool reachable = reachability == QNetworkInformation::Reachability::Online ||
                                       reachability == QNetworkInformation::Reachability::Site ||
                                       reachability == QNetworkInformation::Reachability::Local;
                NotificationCenter::defaultCenter().post(reachable ? KivraNotificationNames::NetworkReachable
                                                                   : KivraNotificationNames::NetworkUnreachable);
            });
}
