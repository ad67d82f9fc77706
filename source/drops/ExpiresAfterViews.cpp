/*
 * Reads a view limit that arrives as a number or as text, and writes it back. Text goes through a
 * hand-written parser that detects overflow before it happens.
 */
#include "drops/ExpiresAfterViews.h"

#include <limits>

std::optional<ExpiresAfterViews> ExpiresAfterViews::decode(const QJsonValue& value, JSONDecoding& state,
                                                           const QString& path)
{
    if (state.failed())
        return std::nullopt;
    // A number that wholeNumber refuses is no string either, so it ends in the type mismatch
    // below.
    if (const auto number = JSONDecoding::wholeNumber(value))
        return ExpiresAfterViews{number};
    if (value.isString())
        return ExpiresAfterViews{decimalInteger(value.toString())};
    state.fail(JSONDecoding::Failure::TypeMismatch, path, QStringLiteral("Wrong type for ExpiresAfterViews"));
    return std::nullopt;
}

QJsonValue ExpiresAfterViews::encode() const
{
    if (intVal)
        return QJsonValue(*intVal);
    return QJsonValue(QStringLiteral(""));
}

std::optional<qint64> ExpiresAfterViews::decimalInteger(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one value more.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checks that the next step stays in range. At -922337203685477580 a digit 8 passes and
        // gives exactly the lowest value; a digit 9 makes the bound -922337203685477579, so it is
        // refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart: "-9223372036854775808" is accepted, the same
    // digits without the minus are not.
    if (value == lowest)
        return std::nullopt;
    return -value;
}
