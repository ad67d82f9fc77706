/*
 * Replaces the values of known secret keys in variant trees and JSON bodies. redactedJsonBody()
 * parses the bytes, runs the tree through redacted() and writes it back compactly, so the result
 * may differ from the input in whitespace even when nothing was secret.
 */
#include "service/SecretRedactor.h"

#include <QJsonDocument>
#include <QVariantList>
#include <QVariantMap>

const QStringList& SecretRedactor::secretKeys()
{
    static const QStringList keys = {QStringLiteral("password"),      QStringLiteral("token"),
                                     QStringLiteral("refresh_token"), QStringLiteral("key"),
                                     QStringLiteral("jwt"),           QStringLiteral("access_token")};
    return keys;
}

QVariant SecretRedactor::redacted(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // The whole key name must match, including case. A match replaces the entire value,
            // even a map or list, without descending: {"user": {"token": "abc", "id": 7}} becomes
            // {"user": {"token": "[redacted]", "id": 7}}.
            if (secretKeys().contains(it.key()))
                it.value() = Marker;
            else
                it.value() = redacted(it.value());
        }
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QVariantList list = value.toList();
        for (QVariant& item : list)
            item = redacted(item);
        return list;
    }
    return value;
}

QByteArray SecretRedactor::redactedJsonBody(const QByteArray& body)
{
    if (body.isEmpty())
        return body;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // Without a structure to walk, a key name found anywhere hides the whole body: "token=abc"
        // is replaced, and so is "monkey", which contains "key".
        for (const QString& key : secretKeys()) {
            if (body.contains(key.toUtf8()))
                return Marker.toUtf8();
        }
        return body;
    }
    return QJsonDocument::fromVariant(redacted(doc.toVariant())).toJson(QJsonDocument::Compact);
}
