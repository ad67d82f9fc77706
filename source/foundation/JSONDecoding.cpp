/*
 * Parses a JSON body and reads typed fields from it, keeping the first failure in the JSONDecoding
 * object. A body goes through parseObject or parseArray, then its fields through the require and
 * optional methods, which get the value from present, check its type and convert it. After a
 * failure present returns nothing, so a caller can read a whole record and test failed() once at
 * the end. That test also tells an absent optional field from a wrong one, since both return
 * nothing.
 */
#include "foundation/JSONDecoding.h"

#include <QJsonDocument>

#include <cmath>

namespace {
// The body as a JSON document of the wanted kind, or nothing with the failure
// kept in the state.
std::optional<QJsonDocument> parseDocument(const QByteArray& body, JSONDecoding& state, bool wantObject)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // The path stays empty because the failure concerns the whole body, not a key.
        state.fail(JSONDecoding::Failure::DataCorrupted, QString(), error.errorString());
        return std::nullopt;
    }
    if (wantObject ? !doc.isObject() : !doc.isArray()) {
        state.fail(JSONDecoding::Failure::TypeMismatch, QString(),
                   wantObject ? QStringLiteral("Expected an object") : QStringLiteral("Expected an array"));
        return std::nullopt;
    }
    return doc;
}
} // namespace

// A successful parse does not clear an earlier failure in the state, so each body needs a fresh
// JSONDecoding.
std::optional<QJsonObject> JSONDecoding::parseObject(const QByteArray& body, JSONDecoding& state)
{
    const auto doc = parseDocument(body, state, true);
    return doc ? std::optional<QJsonObject>(doc->object()) : std::nullopt;
}

std::optional<QJsonArray> JSONDecoding::parseArray(const QByteArray& body, JSONDecoding& state)
{
    const auto doc = parseDocument(body, state, false);
    return doc ? std::optional<QJsonArray>(doc->array()) : std::nullopt;
}

QString JSONDecoding::description() const
{
    // Indexed by the value of Failure, so the names must stay in the order of the enum.
    static const char* const names[] = {"none", "dataCorrupted", "keyNotFound", "valueNotFound",
                                        "typeMismatch"};
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(names[int(m_failure)]), m_path, m_message);
}

void JSONDecoding::fail(Failure failure, const QString& path, const QString& message)
{
    // The first failure wins, so the report names the cause and not something that followed from
    // it.
    if (failed())
        return;
    m_failure = failure;
    m_path = path;
    m_message = message;
}

QString JSONDecoding::join(const QString& path, const QString& key)
{
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

std::optional<qint64> JSONDecoding::wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double d = value.toDouble();
    // The upper limit is 2^63, one more than the largest qint64, so it is excluded, while -2^63
    // fits and is allowed. 3.0 passes and 3.5 fails on floor; without the range test the cast
    // below would be undefined for large values.
    if (std::floor(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    return qint64(d);
}

std::optional<QStringList> JSONDecoding::textList(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // An empty list gives an empty result, not nothing; a single element of another type rejects
    // the whole list.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList texts;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        texts << element.toString();
    }
    return texts;
}

std::optional<QJsonValue> JSONDecoding::present(const QJsonObject& object, const QString& key,
                                                const QString& path, bool required)
{
    if (failed())
        return std::nullopt;
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        if (required)
            fail(Failure::KeyNotFound, join(path, key), QStringLiteral("No value associated with key"));
        return std::nullopt;
    }
    // For an optional field null counts as a missing key; for a required one the two are recorded
    // as different failures.
    if (it->isNull()) {
        if (required)
            fail(Failure::ValueNotFound, join(path, key), QStringLiteral("Expected a value but found null"));
        return std::nullopt;
    }
    return *it;
}

#define KIVRA_DECODE(Type, Name, check, convert, what)                                                       \
    std::optional<Type> JSONDecoding::require##Name(const QJsonObject& object, const QString& key,           \
                                                    const QString& path)                                     \
    {                                                                                                        \
        const auto value = present(object, key, path, true);                                                 \
        if (!value)                                                                                          \
            return std::nullopt;                                                                             \
        if (!(check)) {                                                                                      \
            fail(Failure::TypeMismatch, join(path, key), QStringLiteral("Expected " what));                  \
            return std::nullopt;                                                                             \
        }                                                                                                    \
        return convert;                                                                                      \
    }                                                                                                        \
    std::optional<Type> JSONDecoding::optional##Name(const QJsonObject& object, const QString& key,          \
                                                     const QString& path)                                    \
    {                                                                                                        \
        const auto value = present(object, key, path, false);                                                \
        if (!value)                                                                                          \
            return std::nullopt;                                                                             \
        if (!(check)) {                                                                                      \
            fail(Failure::TypeMismatch, join(path, key), QStringLiteral("Expected " what));                  \
            return std::nullopt;                                                                             \
        }                                                                                                    \
        return convert;                                                                                      \
    }

// The conversion runs only after the check has passed, which lets the Integer line dereference
// wholeNumber without testing it again.
KIVRA_DECODE(QJsonObject, Object, value->isObject(), value->toObject(), "an object")
KIVRA_DECODE(QString, String, value->isString(), value->toString(), "a string")
KIVRA_DECODE(qint64, Integer, wholeNumber(*value).has_value(), *wholeNumber(*value), "a whole number")
KIVRA_DECODE(double, Number, value->isDouble(), value->toDouble(), "a number")
KIVRA_DECODE(bool, Bool, value->isBool(), value->toBool(), "a boolean")
KIVRA_DECODE(QJsonArray, Array, value->isArray(), value->toArray(), "an array")
#undef KIVRA_DECODE

std::optional<QStringList> JSONDecoding::optionalStringList(const QJsonObject& object, const QString& key,
                                                            const QString& path)
{
    // Nothing comes back both for an absent key and for a value that is not an array; only the
    // second records a failure.
    const auto array = optionalArray(object, key, path);
    if (!array)
        return std::nullopt;
    QStringList strings;
    for (qsizetype i = 0; i < array->size(); ++i) {
        if (!array->at(i).isString()) {
            // The index joins the path, so a bad third element of "tags" under "data" is reported
            // as data.tags[2].
            fail(Failure::TypeMismatch, join(path, key) + QStringLiteral("[%1]").arg(i),
                 QStringLiteral("Expected a string"));
            return std::nullopt;
        }
        strings << array->at(i).toString();
    }
    return strings;
}
