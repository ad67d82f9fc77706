#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

// Keeps secrets out of logs and reports: the values of "password", "token",
// "refresh_token", "key", "jwt" and "access_token" are replaced by "[redacted]"
// wherever they sit, at any depth of objects and lists.
class SecretRedactor
{
public:
    static const QStringList& secretKeys();
    static inline const QString Marker = QStringLiteral("[redacted]");

    static QVariant redacted(const QVariant& value);
    // A JSON body with its secrets replaced; a body that is not JSON is answered
    // as "[redacted]" when it could hold a secret, else unchanged.
    static QByteArray redactedJsonBody(const QByteArray& body);
};
