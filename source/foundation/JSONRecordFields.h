#pragma once

#include "foundation/JSONDecoding.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Field kinds of the service's records that the strict decoder leaves to its
// callers: addresses, whole numbers that must not lose a fraction, and required
// lists of texts. Failures go into the decoder's state like its own.
class JSONRecordFields
{
public:
    // A JSON string that forms a valid address; an empty or malformed string
    // fails as corrupted data, any other JSON type as a type mismatch.
    static std::optional<QUrl> requireURL(JSONDecoding& state, const QJsonObject& object, const QString& key,
                                          const QString& path);
    // As above, with a missing key or null giving nothing.
    static std::optional<QUrl> optionalURL(JSONDecoding& state, const QJsonObject& object, const QString& key,
                                           const QString& path);
    // A JSON number with a whole value within 64 bits; a number with a fraction
    // (or out of range) fails as corrupted data, any other JSON type as a type
    // mismatch.
    static std::optional<qint64> requireInteger(JSONDecoding& state, const QJsonObject& object,
                                                const QString& key, const QString& path);
    // A JSON array of strings; one element of another type fails the list.
    static std::optional<QStringList> requireStringList(JSONDecoding& state, const QJsonObject& object,
                                                        const QString& key, const QString& path);

    static bool isValidURLText(const QString& text);

private:
    static std::optional<QUrl> url(JSONDecoding& state, const std::optional<QString>& text,
                                   const QString& key, const QString& path);
};
