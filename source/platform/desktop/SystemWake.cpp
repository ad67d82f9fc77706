/*
 * Relays one system bus signal as two Qt signals, its flag choosing willSleep() for true and
 * didWake() for false. The constructor subscribes once; without a bus nothing is emitted.
 */
#include "platform/desktop/SystemWake.h"

#include "platform/Log.h"

#include <QCoreApplication>

SystemWake& SystemWake::shared()
{
    static SystemWake* wake = new SystemWake(QDBusConnection::systemBus(), QCoreApplication::instance());
    return *wake;
}

SystemWake::SystemWake(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    if (!bus.isConnected()) {
        Log::info(QStringLiteral("[wake] no system bus: wake-ups are not followed"));
        return;
    }
    // Only the owner of logind's name is heard.
    QDBusConnection connection = bus;
    // False when the subscription could not be made, which isListening() then reports.
    m_listening = connection.connect(Service, Path, Interface, Signal, this, SLOT(prepareForSleep(bool)));
}

void SystemWake::prepareForSleep(bool sleeping)
{
    if (sleeping)
        emit willSleep();
    else
        emit didWake();
}
