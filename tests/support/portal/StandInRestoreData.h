#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QMetaType>
#include <QString>

// What a screen cast backend keeps to start the same cast again without
// asking, (suv): its own name, a version and its data. The portal frontend
// stores it under a restore token it gives the program, and hands it back
// to the backend when the program comes with that token.
struct StandInRestoreData
{
    QString vendor;
    uint version = 0;
    QDBusVariant data;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StandInRestoreData& restore);
const QDBusArgument& operator>>(const QDBusArgument& argument, StandInRestoreData& restore);

Q_DECLARE_METATYPE(StandInRestoreData)
