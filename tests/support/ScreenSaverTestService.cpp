/*
 * Stands in for the desktop's screen saver on a given bus connection: Inhibit() hands out cookies
 * and logs the request, UnInhibit() logs the cookie given back, and activeCount() compares the two
 * logs. Calls arrive over D-Bus once registerService() has exported the slots.
 */
#include "support/ScreenSaverTestService.h"

ScreenSaverTestService::ScreenSaverTestService(QDBusConnection connection, QObject* parent)
    : QObject(parent), m_connection(std::move(connection))
{
}

ScreenSaverTestService::~ScreenSaverTestService()
{
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    m_connection.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

bool ScreenSaverTestService::registerService()
{
    // The object goes up before the name, so a client that sees the name finds the object already
    // there.
    return m_connection.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this,
                                       QDBusConnection::ExportAllSlots) &&
           m_connection.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

int ScreenSaverTestService::activeCount() const
{
    int active = 0;
    for (const Inhibition& inhibition : m_inhibitions)
        if (!m_released.contains(inhibition.cookie))
            ++active;
    return active;
}

uint ScreenSaverTestService::Inhibit(const QString& application, const QString& reason)
{
    // Counts up before use: m_next starts at 41, so the first cookie is 42.
    const uint cookie = ++m_next;
    m_inhibitions.append(Inhibition{application, reason, cookie});
    return cookie;
}

void ScreenSaverTestService::UnInhibit(uint cookie)
{
    m_released.append(cookie);
}
