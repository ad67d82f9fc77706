/*
 * Reads single fields out of JSON objects for the record types, adding integers, unsigned integers
 * and addresses to what the JSON decoder offers. The field readers here other than requireURL
 * first call value, which settles missing and null, and then check the kind and range of what it
 * found. Failures are noted in the shared state and the return value is merely empty, so for
 * optional fields a caller must look at the state to tell absent from wrong.
 */
#include "drops/RecordDecoding.h"

#include "drops/URLEscaping.h"

#include <QVariant>

#include <cmath>

namespace {
// 2^63 and 2^64 as doubles: the first values outside the signed and unsigned
// 64-bit ranges.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

void corrupted(JSONDecoding& state, const QString& path, const QString& what)
{
    state.fail(JSONDecoding::Failure::DataCorrupted, path, what);
}

void mismatch(JSONDecoding& state, const QString& path, const QString& expected)
{
    state.fail(JSONDecoding::Failure::TypeMismatch, path, QStringLiteral("Expected ") + expected);
}
} // namespace

// Takes the path of the enclosing object and joins the key itself when it reports a failure.
// Callers that go on to check the value must do the same join for their own messages.
std::optional<QJsonValue> RecordDecoding::value(JSONDecoding& state, const QJsonObject& object,
                                                const QString& key, const QString& path, bool required)
{
    // Once something has failed, later fields are not looked up, so they add no failures of their
    // own from here.
    if (state.failed())
        return std::nullopt;
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        if (required)
            state.fail(JSONDecoding::Failure::KeyNotFound, JSONDecoding::join(path, key),
                       QStringLiteral("No value associated with key"));
        return std::nullopt;
    }
    if (it->isNull()) {
        if (required)
            state.fail(JSONDecoding::Failure::ValueNotFound, JSONDecoding::join(path, key),
                       QStringLiteral("Expected a value but found null"));
        return std::nullopt;
    }
    return *it;
}

namespace {
// Shared by the required and optional readers. An empty value passes through silently: it is
// either an absent optional field or a failure that value has already recorded. The path here is
// that of the number itself, with the key already joined.
std::optional<qint64> signedValue(JSONDecoding& state, const std::optional<QJsonValue>& value,
                                  const QString& path)
{
    if (!value)
        return std::nullopt;
    // isDouble is true for whole JSON numbers as well, so this refuses only values that are not
    // numbers.
    if (!value->isDouble()) {
        mismatch(state, path, QStringLiteral("a whole number"));
        return std::nullopt;
    }
    if (const auto whole = JSONDecoding::wholeNumber(*value))
        return whole;
    corrupted(
        state, path,
        QStringLiteral("Parsed JSON number <%1> does not fit in a 64-bit integer").arg(value->toDouble()));
    return std::nullopt;
}
} // namespace

std::optional<qint64> RecordDecoding::requireInteger(JSONDecoding& state, const QJsonObject& object,
                                                     const QString& key, const QString& path)
{
    return signedValue(state, value(state, object, key, path, true), JSONDecoding::join(path, key));
}

std::optional<qint64> RecordDecoding::optionalInteger(JSONDecoding& state, const QJsonObject& object,
                                                      const QString& key, const QString& path)
{
    return signedValue(state, value(state, object, key, path, false), JSONDecoding::join(path, key));
}

std::optional<quint64> RecordDecoding::requireUnsigned(JSONDecoding& state, const QJsonObject& object,
                                                       const QString& key, const QString& path)
{
    const auto found = value(state, object, key, path, true);
    if (!found)
        return std::nullopt;
    const QString where = JSONDecoding::join(path, key);
    if (!found->isDouble()) {
        mismatch(state, where, QStringLiteral("a whole number"));
        return std::nullopt;
    }
    // A negative whole number such as -1 matches this branch but does not return, and so reaches
    // the corrupted-data failure below.
    if (const auto whole = JSONDecoding::wholeNumber(*found)) {
        if (*whole >= 0)
            return quint64(*whole);
    } else {
        // Above 2^63 the parser keeps the number as a double.
        const double d = found->toDouble();
        // The upper bound is exclusive because converting 2^64 to quint64 would be undefined. So
        // 9223372036854775808 (2^63) is accepted, while 18446744073709551616 (2^64) and 12.5 go on
        // to the failure.
        if (std::floor(d) == d && d >= kTwoTo63 && d < kTwoTo64)
            return quint64(d);
    }
    corrupted(state, where,
              QStringLiteral("Parsed JSON number <%1> does not fit in an unsigned 64-bit integer")
                  .arg(found->toVariant().toString()));
    return std::nullopt;
}

std::optional<QUrl> RecordDecoding::requireURL(JSONDecoding& state, const QJsonObject& object,
                                               const QString& key, const QString& path)
{
    // requireString records its own failure for a missing or wrong value; only text that is no
    // address is reported here.
    const auto text = state.requireString(object, key, path);
    if (!text)
        return std::nullopt;
    if (auto url = URLEscaping::url(*text))
        return url;
    corrupted(state, JSONDecoding::join(path, key), QStringLiteral("Invalid URL string."));
    return std::nullopt;
}

// Here the path is that of the value itself, not of its parent, since the value may be an array
// element or a whole body and have no key.
std::optional<QJsonObject> RecordDecoding::object(JSONDecoding& state, const QJsonValue& value,
                                                  const QString& path)
{
    if (state.failed())
        return std::nullopt;
    // Null is reported as a missing value before the kind is checked; otherwise it would count as
    // a type mismatch.
    if (value.isNull() || value.isUndefined()) {
        state.fail(JSONDecoding::Failure::ValueNotFound, path,
                   QStringLiteral("Expected an object but found null"));
        return std::nullopt;
    }
    if (!value.isObject()) {
        mismatch(state, path, QStringLiteral("an object"));
        return std::nullopt;
    }
    return value.toObject();
}
