#include "KivraDelegate.h"

#include "BuildInfo.h"
#include "Log.h"
#include "UserDefaults.h"
#include "VSKAPIv5.h"
#include "VeskConstants.h"
#include "VeskJobCreator.h"
#include "VeskPreferences.h"
#include "VeskStatusItemController.h"
#include "VeskSupportManager.h"

#include <QCoreApplication>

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
}

void KivraDelegate::applicationDidFinishLaunching()
{
    m_statusItem = std::make_unique<VeskStatusItemController>();
    connect(m_statusItem.get(), &VeskStatusItemController::quitRequested, qApp, &QCoreApplication::quit);
    m_statusItem->show();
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
    VeskPreferences::save();
    UserDefaults::standard().synchronize();
    m_statusItem.reset();
    VeskSupportManager::sharedManager().flush();
}
