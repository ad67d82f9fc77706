/*
 * Marshals restore data to and from its D-Bus structure. Both operators handle vendor, version and
 * data in the same order, because the wire form (suv) carries no field names.
 */
#include "support/portal/StandInRestoreData.h"

QDBusArgument& operator<<(QDBusArgument& argument, const StandInRestoreData& restore)
{
    argument.beginStructure();
    argument << restore.vendor << restore.version << restore.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StandInRestoreData& restore)
{
    argument.beginStructure();
    argument >> restore.vendor >> restore.version >> restore.data;
    argument.endStructure();
    return argument;
}
