#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QVariantMap>

// One stream of a screen cast as the portal's Start answers it, a(ua{sv}):
// the PipeWire node and its properties (position, size, source_type).
struct StandInCastStream
{
    uint node = 0;
    QVariantMap properties;
};
using StandInCastStreamList = QList<StandInCastStream>;

QDBusArgument& operator<<(QDBusArgument& argument, const StandInCastStream& stream);
const QDBusArgument& operator>>(const QDBusArgument& argument, StandInCastStream& stream);

Q_DECLARE_METATYPE(StandInCastStream)
Q_DECLARE_METATYPE(StandInCastStreamList)
