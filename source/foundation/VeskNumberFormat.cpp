/*
 * Shortens counts by trying the units from billions down to thousands, a later fit overwriting an
 * earlier one, and formats the quotients in the locale's style. Unit index i stands for 1000^(i +
 * 1) throughout. Thresholds are compared as integers, while the quotients are single-precision.
 */
#include "foundation/VeskNumberFormat.h"

#include <array>
#include <cmath>

namespace {
const std::array<QString, 3> kUnits{QStringLiteral("K"), QStringLiteral("M"), QStringLiteral("B")};

float unitSize(int unitIndex)
{
    return std::pow(1000.0f, float(unitIndex + 1));
}

// Kept in integers because 999,999,999 as a float rounds to 1,000,000,000 and would pass for a
// billion.
qint64 unitThreshold(int unitIndex)
{
    qint64 size = 1;
    for (int i = 0; i <= unitIndex; ++i)
        size *= 1000;
    return size;
}
} // namespace

QString VeskNumberFormat::abbreviateStringValue(qint64 value, const QLocale& locale)
{
    if (value < 1000)
        return QString::number(value);
    const int largest = int(kUnits.size()) - 1;
    QString text;
    for (int i = largest; i >= 0; --i) {
        if (value >= unitThreshold(i))
            text = roundNum(float(value), i, locale) + kUnits[i];
        // In an English locale 1234 first gives "1.234K", six characters, and so becomes "0.001M".
        // 2,500,000 comes out as "2.5M", then as "2,500K", and is moved back to "2.5M".
        if (text.size() >= 5 && i + 1 <= largest)
            text = roundNum(float(value), i + 1, locale) + kUnits[i + 1];
        // Smaller units would only rewrite a billions text in millions; there is
        // no larger unit to move a long billions text to, so it stays.
        if (i == largest && !text.isEmpty())
            break;
    }
    return text;
}

QString VeskNumberFormat::roundNum(float value, int unitIndex, const QLocale& locale)
{
    return floatToString(value / unitSize(unitIndex), locale);
}

QString VeskNumberFormat::floatToString(double value, const QLocale& locale)
{
    QString text = locale.toString(value, 'f', 3);
    const QString point = locale.decimalPoint();
    const QString zero = locale.zeroDigit();
    if (!point.isEmpty() && text.contains(point)) {
        // Stops at the decimal point, so "1,000.000" ends as "1,000".
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // Rounding a small negative value leaves "-0".
    const QString negativeZero = locale.negativeSign() + zero;
    if (text == negativeZero)
        text = zero;
    return text;
}
