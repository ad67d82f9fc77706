/*
 * Defines the shortcut record and its list, and declares both as metatypes so that
 * qDBusRegisterMetaType can tie them to the stream operators and they can travel in a QVariant.
 */
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One shortcut as the portal's GlobalShortcuts interfaces carry it, a(sa{sv}).
struct StandInShortcut
{
    QString id;
    QVariantMap properties;
};
using StandInShortcutList = QList<StandInShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const StandInShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, StandInShortcut& shortcut);

Q_DECLARE_METATYPE(StandInShortcut)
Q_DECLARE_METATYPE(StandInShortcutList)
