/*
 * Passes a test's D-Bus calls on to the shortcuts and screen cast objects and keeps no state
 * beyond the two pointers. Either pointer may be null, and the calls that need it then answer
 * false or an empty string.
 */
#include "support/portal/StandInControl.h"

#include "support/portal/StandInGlobalShortcuts.h"
#include "support/portal/StandInScreenCast.h"

StandInControl::StandInControl(QObject* parent, StandInGlobalShortcuts* shortcuts,
                               StandInScreenCast* screenCast)
    : QDBusAbstractAdaptor(parent), m_shortcuts(shortcuts), m_screenCast(screenCast)
{
}

bool StandInControl::Activate(const QString& id)
{
    return m_shortcuts && m_shortcuts->activate(id);
}

// An empty answer can mean no shortcuts object or simply no bindings.
QString StandInControl::Bindings() const
{
    return m_shortcuts ? m_shortcuts->bindings() : QString();
}

bool StandInControl::RefuseScreenCast(bool refuse)
{
    if (!m_screenCast)
        return false;
    m_screenCast->setRefusing(refuse);
    // True says the setting was taken, whichever value refuse had.
    return true;
}

bool StandInControl::StopScreenCastStream()
{
    return m_screenCast && m_screenCast->stopStreams();
}

bool StandInControl::CloseScreenCast()
{
    return m_screenCast && m_screenCast->closeSessions();
}

bool StandInControl::UseScreenCastNode(uint node, int width, int height)
{
    if (!m_screenCast)
        return false;
    m_screenCast->useNode(node, QSize(width, height));
    return true;
}

QString StandInControl::ScreenCastSelections() const
{
    return m_screenCast ? m_screenCast->selections() : QString();
}
