#pragma once

#include "foundation/JSONDecoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// Field kinds of the drop and collection records that the strict decoder
// leaves to its callers. Failures go into the decoder's state like its own: a
// JSON value of another kind is a type mismatch; a number of the right kind
// with a fraction or out of range, and a string that is no address, are
// corrupted data.
class RecordDecoding
{
public:
    RecordDecoding() = delete;

    // The value under the key when it is present and not null. A missing key or
    // null fails as the decoder does for required keys when `required` is set.
    static std::optional<QJsonValue> value(JSONDecoding& state, const QJsonObject& object, const QString& key,
                                           const QString& path, bool required);

    static std::optional<qint64> requireInteger(JSONDecoding& state, const QJsonObject& object,
                                                const QString& key, const QString& path);
    static std::optional<qint64> optionalInteger(JSONDecoding& state, const QJsonObject& object,
                                                 const QString& key, const QString& path);
    // A JSON number with a whole value from 0 to 2^64 - 1.
    static std::optional<quint64> requireUnsigned(JSONDecoding& state, const QJsonObject& object,
                                                  const QString& key, const QString& path);
    // A JSON string that the strict address parser accepts; never empty.
    static std::optional<QUrl> requireURL(JSONDecoding& state, const QJsonObject& object, const QString& key,
                                          const QString& path);

    // The text form of a decoded address, as it is written back.
    static QString urlText(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

    // The coding path of an array element: "items[3]".
    static QString elementPath(const QString& path, qsizetype index)
    {
        return path + QStringLiteral("[%1]").arg(index);
    }

    // Fails unless the value is a JSON object: null as a missing value, any
    // other kind as a type mismatch.
    static std::optional<QJsonObject> object(JSONDecoding& state, const QJsonValue& value,
                                             const QString& path);

    // A JSON array whose every element decodes as T (T::decode(value, state,
    // path)); the first element that fails fails the whole list.
    template <typename T>
    static std::optional<std::vector<T>> list(JSONDecoding& state, const QJsonValue& value,
                                              const QString& path)
    {
        if (state.failed())
            return std::nullopt;
        if (!value.isArray()) {
            state.fail(JSONDecoding::Failure::TypeMismatch, path, QStringLiteral("Expected an array"));
            return std::nullopt;
        }
        const QJsonArray array = value.toArray();
        std::vector<T> elements;
        elements.reserve(size_t(array.size()));
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto element = T::decode(array.at(i), state, elementPath(path, i));
            if (!element)
                return std::nullopt;
            elements.push_back(std::move(*element));
        }
        return elements;
    }

    // One record of type T: fails unless the value is a JSON object; then
    // fill(object, record) reads the fields into a default T. None once any
    // field failed.
    template <typename T, typename Fill>
    static std::optional<T> record(JSONDecoding& state, const QJsonValue& value, const QString& path,
                                   Fill&& fill)
    {
        const auto found = object(state, value, path);
        if (!found)
            return std::nullopt;
        T decoded;
        fill(*found, decoded);
        if (state.failed())
            return std::nullopt;
        return decoded;
    }

    // A field that is a record of its own (T::decode), or a list of them;
    // none when the key is missing or null.
    template <typename T>
    static std::optional<T> optionalRecord(JSONDecoding& state, const QJsonObject& object, const QString& key,
                                           const QString& path)
    {
        const auto found = value(state, object, key, path, false);
        return found ? T::decode(*found, state, JSONDecoding::join(path, key)) : std::nullopt;
    }
    template <typename T>
    static std::optional<std::vector<T>> optionalList(JSONDecoding& state, const QJsonObject& object,
                                                      const QString& key, const QString& path)
    {
        const auto found = value(state, object, key, path, false);
        return found ? list<T>(state, *found, JSONDecoding::join(path, key)) : std::nullopt;
    }

    // A whole answer body that is one T, or a list of T.
    template <typename T> static std::optional<T> oneFromBody(const QByteArray& body, JSONDecoding& state)
    {
        const auto object = JSONDecoding::parseObject(body, state);
        if (!object)
            return std::nullopt;
        return T::decode(*object, state);
    }
    template <typename T>
    static std::optional<std::vector<T>> listFromBody(const QByteArray& body, JSONDecoding& state)
    {
        const auto array = JSONDecoding::parseArray(body, state);
        if (!array)
            return std::nullopt;
        return list<T>(state, *array, QString());
    }

    // A list written back as a JSON array of the elements' encodings.
    template <typename T> static QJsonArray encodeList(const std::vector<T>& elements)
    {
        QJsonArray array;
        for (const T& element : elements)
            array.append(element.encode());
        return array;
    }
};
