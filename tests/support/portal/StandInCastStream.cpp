/*
 * Writes and reads a stream as one D-Bus structure, node first and properties second; both
 * operators must keep that order to match a(ua{sv}).
 */
#include "support/portal/StandInCastStream.h"

QDBusArgument& operator<<(QDBusArgument& argument, const StandInCastStream& stream)
{
    argument.beginStructure();
    argument << stream.node << stream.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StandInCastStream& stream)
{
    argument.beginStructure();
    argument >> stream.node >> stream.properties;
    argument.endStructure();
    return argument;
}
