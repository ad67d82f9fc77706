#include "KivraDelegate.h"

#include "BuildInfo.h"
#include "KivraApplicationServices.h"
#include "KivraNotificationNames.h"
#include "NotificationCenter.h"
#include "VeskEnvironment.h"
#include "VeskAccountController.h"
#include "VeskSegmentClient.h"
#include "VeskURLSchemeManager.h"
#include "Log.h"
#include "UserDefaults.h"
#include "VSKAPIv5.h"
#include "VeskConstants.h"
#include "VeskJobCreator.h"
#include "VeskPreferences.h"
#include "VeskStatusItemController.h"
#include "VeskSupportManager.h"

#include <QCoreApplication>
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
    VSKAPIv5::setJobCreatorFactory([] { return std::make_unique<VeskJobCreator>(); });
    VeskSegmentClient::installAsReporter();
    VeskSegmentClient::setAttachmentLogProvider(
        [] { return VeskSupportManager::sharedManager().get2LatestLogsFilesContent(); });
}

void KivraDelegate::applicationDidFinishLaunching()
{
    m_services = std::make_shared<KivraApplicationServices>(this);
    ApplicationServices::install(m_services);
    if (const auto last = VeskAccountController::lastUsedAccount()) {
        if (const auto analytics = VeskSegmentClient::sharedClient())
            analytics->identifyAnonymousUser(last->uid());
    }
    VeskAccountController::sharedController();

    m_statusItem = std::make_unique<VeskStatusItemController>();
    connect(m_statusItem.get(), &VeskStatusItemController::quitRequested, qApp, &QCoreApplication::quit);
    m_statusItem->show();
    if (const auto analytics = VeskSegmentClient::sharedClient())
        analytics->sendAppLaunchedEvent();
    startReachabilityMonitoring();
    if (VeskEnvironment::isAvailable()) {
        m_statusItem->menu()->insertAction(m_statusItem->menu()->actions().value(0),
                                           new QAction(tr("Environment"), m_statusItem->menu()));
        connect(m_statusItem->menu()->actions().first(), &QAction::triggered, this, &KivraDelegate::changeEnvironment);
    }
    VeskURLSchemeManager::setAppIsReady(true);
    // Without a valid account the sign-in screen opens after a moment.
    QTimer::singleShot(2000, this, [] {
        if (!VeskAccountController::hasValidAccount())
            ApplicationServices::shared().showMainWindow();
    });
    m_ready = true;
    Log::info(QStringLiteral("[launch] ready"));
    Q_EMIT ready();
}

void KivraDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    Log::info(QStringLiteral("[launch] terminating"));
    VeskAccountController::sharedController().archiveAccount();
    VeskPreferences::save();
    UserDefaults::standard().synchronize();
    m_statusItem.reset();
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
