/*
 * Exports a session object on the session bus and takes it down again. Both ways of ending meet in
 * Close(): the frontend calls it over D-Bus, and closeFromDesktop() calls it after sending the
 * signal.
 */
#include "support/portal/StandInSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdio>

// The application is the parent, so a QCoreApplication has to exist before a session is opened.
StandInSession::StandInSession(const QString& path, std::function<void()> closed)
    : QObject(QCoreApplication::instance()), m_path(path), m_closed(std::move(closed))
{
}

StandInSession* StandInSession::open(const QString& path, std::function<void()> closed)
{
    auto* session = new StandInSession(path, std::move(closed));
    QDBusConnection::sessionBus().registerObject(path, session,
                                                 QDBusConnection::ExportAllSlots |
                                                     QDBusConnection::ExportAllSignals |
                                                     QDBusConnection::ExportAllProperties);
    return session;
}

void StandInSession::closeFromDesktop()
{
    // Sent before the object goes: a relayed signal of an object already
    // unregistered would be dropped.
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
        m_path, QStringLiteral("org.freedesktop.impl.portal.Session"), QStringLiteral("Closed")));
    Close();
}

void StandInSession::Close()
{
    std::printf("portal: session %s closed\n", qPrintable(m_path));
    std::fflush(stdout);
    QDBusConnection::sessionBus().unregisterObject(m_path);
    if (m_closed)
        m_closed();
    // Deleted later, not here, because Close() may be running as a D-Bus call on this very object.
    deleteLater();
}
