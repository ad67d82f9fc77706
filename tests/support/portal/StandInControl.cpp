#include "support/portal/StandInControl.h"

#include "support/portal/StandInGlobalShortcuts.h"

StandInControl::StandInControl(QObject* parent, StandInGlobalShortcuts* shortcuts)
    : QDBusAbstractAdaptor(parent), m_shortcuts(shortcuts)
{
}

bool StandInControl::Activate(const QString& id)
{
    return m_shortcuts && m_shortcuts->activate(id);
}

QString StandInControl::Bindings() const
{
    return m_shortcuts ? m_shortcuts->bindings() : QString();
}
