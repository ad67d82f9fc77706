/*
 * Announces the application's state through a signal at start, on each timer beat and at stop. The
 * timer exists only between start and stop, and its presence is what isRunning reports. Every send
 * ends in the two-argument sendStatus, the one place that emits.
 */
#include "shell/KivraStatusManager.h"

#include "foundation/VeskPreferences.h"

#include <QCoreApplication>

KivraStatusManager::KivraStatusManager(QObject* parent) : QObject(parent) {}

KivraStatusManager& KivraStatusManager::sharedManager()
{
    static QPointer<KivraStatusManager> manager;
    // The manager is a child of the application object and dies with it; the guarded pointer then
    // turns null and the next call makes a new one.
    if (!manager)
        manager = new KivraStatusManager(QCoreApplication::instance());
    return *manager;
}

void KivraStatusManager::start()
{
    VeskPreferences::registerApplicationUniqueIdentifer();
    sendStatus(Started);
    delete m_statusTimer;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::VeryCoarseTimer);
    // Very coarse timers keep whole seconds only, too rough for a beat of, say, 200 ms.
    if (m_interval < std::chrono::seconds(1))
        timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(m_interval);
    connect(timer, &QTimer::timeout, this, &KivraStatusManager::sendRunningStatus);
    timer->start();
    m_statusTimer = timer;
}

void KivraStatusManager::stopWithCompletion(std::function<void()> completion)
{
    delete m_statusTimer;
    m_statusTimer = nullptr;
    sendStatus(Stopped, std::move(completion));
}

void KivraStatusManager::sendRunningStatus()
{
    sendStatus(Running);
}

void KivraStatusManager::sendStatus(int status)
{
    sendStatus(status, {});
}

void KivraStatusManager::sendStatus(int status, std::function<void()> completion)
{
    // Nothing is transmitted and the completion is not called.
    (void)completion;
    Q_EMIT statusSent(status);
}

QString KivraStatusManager::appIdentifier() const
{
    return VeskPreferences::applicationUniqueIdentifer();
}
