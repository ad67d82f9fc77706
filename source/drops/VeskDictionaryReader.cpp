/*
 * Looks up values in nested dictionaries and converts them leniently to text, integers or
 * booleans. The key path functions return the raw QVariant, which callers then pass to a
 * conversion. The conversions choose by the type stored in the QVariant, handling unsigned 64-bit
 * values apart because they may not fit a signed result. Unsuitable input gives an empty, zero or
 * false value; exactIntegerValue() alone tells "no number" from 0.
 */
#include "drops/VeskDictionaryReader.h"

#include "drops/ExpiresAfterViews.h"

#include <QStringList>
#include <QVariantHash>

#include <cmath>
#include <limits>

// For "a.b" the value of "a" must be a dictionary, in which "b" is then looked up. The last value
// is returned unconverted and may be of any kind. An empty path splits into one empty key.
QVariant VeskDictionaryReader::vsk_nonNullValueForKeyPath(const QVariantMap& dictionary,
                                                          const QString& keyPath)
{
    const QStringList keys = keyPath.split(u'.');
    QVariantMap level = dictionary;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto it = level.constFind(keys.at(i));
        if (it == level.constEnd() || isNull(*it))
            return {};
        if (i + 1 == keys.size())
            return *it;
        const auto next = dictionaryValue(*it);
        if (!next)
            return {};
        // The iterator into the old level is invalid from here on; the next round looks up a new
        // one.
        level = *next;
    }
    return {};
}

QVariant VeskDictionaryReader::vsk_nonNilValueForKeyPath(const QVariantMap& dictionary,
                                                         const QString& keyPath)
{
    const QVariant value = vsk_nonNullValueForKeyPath(dictionary, keyPath);
    // Only a missing or null value is replaced; 0, false and an empty dictionary are returned as
    // they are.
    return value.isValid() ? value : QVariant(QStringLiteral(""));
}

bool VeskDictionaryReader::isNull(const QVariant& value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

std::optional<QVariantMap> VeskDictionaryReader::dictionaryValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return std::nullopt;
}

namespace {
// Booleans are left out on purpose of the callers: stringValue() and exactIntegerValue() give
// nothing for them, and integerValue() and boolValue() test them separately.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// ULongLong is missing because toLongLong() cannot hold its upper half; callers deal with it
// themselves.
bool isWholeNumberType(const QVariant& value)
{
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt ||
           value.typeId() == QMetaType::LongLong;
}

// The range is tested before the cast, since casting a double that does not fit is undefined. The
// upper literal rounds to 2^63, the first double too large. Fractions are cut towards zero, so
// -2.7 gives -2.
qint64 clampedWholePart(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(d));
}

// The leading decimal integer of a text, after blanks; 0 when there is none.
qint64 leadingInteger(const QString& text)
{
    // For "  -12 views" the blanks end at 2 and the digits at 5, which leaves "-12".
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    qsizetype end = i;
    if (end < text.size() && (text.at(end) == u'+' || text.at(end) == u'-'))
        ++end;
    while (end < text.size() && text.at(end) >= u'0' && text.at(end) <= u'9')
        ++end;
    const QString digits = text.mid(i, end - i);
    // The piece holds at most a sign followed by digits, so its last character tells whether there
    // is a digit; a lone "-" gives 0.
    const bool hasDigit = !digits.isEmpty() && digits.back() >= u'0' && digits.back() <= u'9';
    if (!hasDigit)
        return 0;
    if (const auto exact = ExpiresAfterViews::decimalInteger(digits))
        return *exact;
    // Beyond 64 bits: the nearest end of the range.
    return digits.startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}
} // namespace

QString VeskDictionaryReader::stringValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (isWholeNumberType(value))
        return QString::number(value.toLongLong());
    if (value.typeId() == QMetaType::ULongLong)
        return QString::number(value.toULongLong());
    // Seventeen significant digits identify any double exactly, at the price of longer texts: 0.1
    // becomes "0.10000000000000001".
    if (isNumber(value))
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

qint64 VeskDictionaryReader::integerValue(const QVariant& value)
{
    if (isWholeNumberType(value))
        return value.toLongLong();
    if (value.typeId() == QMetaType::ULongLong) {
        const quint64 u = value.toULongLong();
        // A value above the signed maximum is clamped; a plain cast would make it negative.
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(u);
    }
    if (isNumber(value))
        return clampedWholePart(value.toDouble());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (value.typeId() == QMetaType::QString)
        return leadingInteger(value.toString());
    return 0;
}

quint64 VeskDictionaryReader::unsignedIntegerValue(const QVariant& value)
{
    // Taken directly, because integerValue() would clamp the upper half of the range.
    if (value.typeId() == QMetaType::ULongLong)
        return value.toULongLong();
    const qint64 signedValue = integerValue(value);
    return signedValue < 0 ? 0 : quint64(signedValue);
}

std::optional<qint64> VeskDictionaryReader::exactIntegerValue(const QVariant& value)
{
    if (isWholeNumberType(value))
        return value.toLongLong();
    if (value.typeId() == QMetaType::ULongLong) {
        const quint64 u = value.toULongLong();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (isNumber(value)) {
        const double d = value.toDouble();
        // NaN fails the first test, as it differs from itself; infinities fail the range. The
        // lower bound itself fits 64 bits, the upper one, 2^63, does not, hence "<" and ">=".
        if (std::floor(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(d);
    }
    if (value.typeId() == QMetaType::QString)
        return ExpiresAfterViews::decimalInteger(value.toString());
    return std::nullopt;
}

bool VeskDictionaryReader::boolValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString) {
        for (const QChar c : value.toString()) {
            if (c.isSpace())
                continue;
            // The first character that is not blank decides alone: "yes" and "10" are true, while
            // "007" and "-1" are false.
            return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
        }
    }
    return false;
}
