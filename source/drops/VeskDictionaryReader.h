#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Null-safe reading of the service's item dictionaries (JSON objects turned
// into QVariantMap, where a JSON null is a null QVariant). A key path names
// nested dictionaries by their keys joined with "." ("organization.preferences
// .items_retention"); a level that is missing, null or no dictionary ends the
// walk with nothing, never with a failure.
//
// The conversions read values the way the older record always has: lenient
// about kinds, never failing.
class VeskDictionaryReader
{
public:
    VeskDictionaryReader() = delete;

    // The value at the key path, or an invalid QVariant when a level is
    // missing or holds a JSON null.
    static QVariant vsk_nonNullValueForKeyPath(const QVariantMap& dictionary, const QString& keyPath);
    // As above, with the empty string in place of nothing.
    static QVariant vsk_nonNilValueForKeyPath(const QVariantMap& dictionary, const QString& keyPath);

    // An invalid QVariant or a JSON null.
    static bool isNull(const QVariant& value);
    // A dictionary (QVariantMap or QVariantHash) as a QVariantMap.
    static std::optional<QVariantMap> dictionaryValue(const QVariant& value);

    // Text: a string as it is, a number as its decimal text, anything else
    // (including nothing) the null QString.
    static QString stringValue(const QVariant& value);
    // A number's whole part (clamped to 64 bits), a boolean as 0 or 1, the
    // leading decimal integer of a text ("12 views" -> 12, "none" -> 0), else 0.
    static qint64 integerValue(const QVariant& value);
    // As integerValue, with a negative value read as 0.
    static quint64 unsignedIntegerValue(const QVariant& value);
    // A strict number: a JSON number with a whole value within 64 bits, or a
    // text that is only an optional sign and decimal digits. Nothing otherwise.
    static std::optional<qint64> exactIntegerValue(const QVariant& value);
    // A boolean as it is, a number when not zero, a text that begins (after
    // blanks) with "Y", "y", "T", "t" or a digit 1 to 9; else false.
    static bool boolValue(const QVariant& value);
};
