/*
 * Answers the desktop notification interface on the connection it is given and records what
 * clients asked. Calls from the bus are appended to a list and announced by notified(), while
 * invokeAction() and closeByUser() send signals the other way, to the clients. Nothing is served
 * until registerService() has succeeded, and the destructor then withdraws the service.
 */
#include "support/NotificationTestServer.h"

#include <QDBusMessage>
#include <QTest>

NotificationTestServer::NotificationTestServer(QDBusConnection connection, QObject* parent)
    : QObject(parent), m_connection(std::move(connection))
{
}

NotificationTestServer::~NotificationTestServer()
{
    unregisterService();
}

bool NotificationTestServer::registerService()
{
    if (m_registered)
        return true;
    // The object goes up before the name is claimed, so a client that sees the name appear finds
    // the object already there.
    if (!m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                     QDBusConnection::ExportAllSlots |
                                         QDBusConnection::ExportScriptableSignals))
        return false;
    m_registered = m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    return m_registered;
}

void NotificationTestServer::unregisterService()
{
    if (!m_registered)
        return;
    m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    m_registered = false;
}

bool NotificationTestServer::waitForCalls(int count, int timeoutMs)
{
    return QTest::qWaitFor([this, count] { return m_calls.size() >= count; }, timeoutMs);
}

void NotificationTestServer::invokeAction(uint id, const QString& actionKey)
{
    emit ActionInvoked(id, actionKey);
}

void NotificationTestServer::closeByUser(uint id)
{
    m_closedIds.append(id);
    emit NotificationClosed(id, 2);
}

uint NotificationTestServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout)
{
    // A replacing call keeps its id and leaves the counter alone: replacesId 0 gives 1, then
    // replacesId 1 gives 1 again, then 0 gives 2.
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    m_calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    emit notified();
    // The call is already recorded and announced here; a delayed reply makes Qt drop the id
    // returned below.
    if (m_silent)
        setDelayedReply(true); // and never answer
    return id;
}

void NotificationTestServer::CloseNotification(uint id)
{
    m_closedIds.append(id);
    emit NotificationClosed(id, 3);
}

QStringList NotificationTestServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

QString NotificationTestServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    // Qt sends the return value first, then these reference parameters in their declared order.
    vendor = QStringLiteral("Kivra tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("kivra-test-notifications");
}
