#pragma once

#include <QByteArray>
#include <QDBusObjectPath>
#include <QMap>
#include <QMetaType>
#include <QString>

class QDBusArgument;

// A secret as the Secret Service sends it over the bus (the D-Bus struct
// "(oayays)"): the session it is encoded for, the encoding's parameters (the
// AES initialisation vector, or nothing for "plain"), the encoded value and
// its content type.
struct SecretServiceSecret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;

    // Registers the struct and the map "a{o(oayays)}" with Qt D-Bus; once is enough.
    static void registerTypes();
};

using SecretServiceSecrets = QMap<QDBusObjectPath, SecretServiceSecret>;

QDBusArgument& operator<<(QDBusArgument& argument, const SecretServiceSecret& secret);
const QDBusArgument& operator>>(const QDBusArgument& argument, SecretServiceSecret& secret);

Q_DECLARE_METATYPE(SecretServiceSecret)
Q_DECLARE_METATYPE(SecretServiceSecrets)
