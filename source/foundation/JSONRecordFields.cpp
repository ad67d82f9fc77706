/*
 * Adds URL, integer and string-list readers on top of JSONDecoding, each with a check or failure
 * of its own. The values are fetched through the state's methods, which report missing, null and
 * wrongly typed keys. All failures go into that same state, where the first one is kept.
 */
#include "foundation/JSONRecordFields.h"

#include <QJsonArray>

bool JSONRecordFields::isValidURLText(const QString& text)
{
    // Strict mode refuses malformed text, such as a stray percent sign, where the tolerant mode
    // would repair it.
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid();
}

std::optional<QUrl> JSONRecordFields::url(JSONDecoding& state, const std::optional<QString>& text,
                                          const QString& key, const QString& path)
{
    // Either the optional field is absent or the fetch has already recorded its failure, so there
    // is nothing to add.
    if (!text)
        return std::nullopt;
    if (!isValidURLText(*text)) {
        state.fail(JSONDecoding::Failure::DataCorrupted, JSONDecoding::join(path, key),
                   QStringLiteral("Invalid URL string."));
        return std::nullopt;
    }
    return QUrl(*text, QUrl::StrictMode);
}

std::optional<QUrl> JSONRecordFields::requireURL(JSONDecoding& state, const QJsonObject& object,
                                                 const QString& key, const QString& path)
{
    return url(state, state.requireString(object, key, path), key, path);
}

std::optional<QUrl> JSONRecordFields::optionalURL(JSONDecoding& state, const QJsonObject& object,
                                                  const QString& key, const QString& path)
{
    return url(state, state.optionalString(object, key, path), key, path);
}

std::optional<qint64> JSONRecordFields::requireInteger(JSONDecoding& state, const QJsonObject& object,
                                                       const QString& key, const QString& path)
{
    if (state.failed())
        return std::nullopt;
    const auto found = object.constFind(key);
    // Has to come before the plain reader, which would record the same number as a type mismatch.
    // Here 1e30 or 1.5 becomes DataCorrupted; missing keys, nulls and values that are not numbers
    // fall through to that reader.
    if (found != object.constEnd() && found->isDouble() && !JSONDecoding::wholeNumber(*found)) {
        state.fail(JSONDecoding::Failure::DataCorrupted, JSONDecoding::join(path, key),
                   QStringLiteral("Parsed JSON number <%1> does not fit in Int64.").arg(found->toDouble()));
        return std::nullopt;
    }
    return state.requireInteger(object, key, path);
}

std::optional<QStringList> JSONRecordFields::requireStringList(JSONDecoding& state, const QJsonObject& object,
                                                               const QString& key, const QString& path)
{
    const auto array = state.requireArray(object, key, path);
    if (!array)
        return std::nullopt;
    QStringList strings;
    strings.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        // One element that is not a string fails the whole list, while an empty array gives an
        // empty list.
        if (!array->at(i).isString()) {
            state.fail(JSONDecoding::Failure::TypeMismatch,
                       JSONDecoding::join(path, key) + QStringLiteral("[%1]").arg(i),
                       QStringLiteral("Expected a string"));
            return std::nullopt;
        }
        strings << array->at(i).toString();
    }
    return strings;
}
