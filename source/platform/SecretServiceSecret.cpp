/*
 * Teaches Qt D-Bus to carry the secret struct: the two stream operators convert it, and
 * registration must come before such values are sent or read.
 */
#include "platform/SecretServiceSecret.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <mutex>

void SecretServiceSecret::registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<SecretServiceSecret>();
        qDBusRegisterMetaType<SecretServiceSecrets>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
    });
}

// The field order is the wire order, so it must match operator>> and the signature (oayays).
QDBusArgument& operator<<(QDBusArgument& argument, const SecretServiceSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SecretServiceSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}
