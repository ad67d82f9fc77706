#pragma once

#include <QLocale>
#include <QString>

// Number texts: abbreviated counts such as "1.5K" and "2.5M", and decimals with at
// most three fraction digits in a locale's decimal style (with grouping).
class VeskNumberFormat
{
public:
    // Below 1000 the plain number. Otherwise the count in thousands ("K"); when
    // that text has five characters or more, in millions ("M") instead. From a
    // billion on, in billions ("B"), however long that text is.
    // Examples: 999, 1K, 1.5K, 0.001M (1234), 2.5M, 1,000M (999,999,999), 1B, 1,234B.
    static QString abbreviateStringValue(qint64 value, const QLocale& locale = QLocale());
    // The value, as a single-precision float, divided by 1000^(unitIndex + 1).
    static QString roundNum(float value, int unitIndex, const QLocale& locale = QLocale());
    static QString floatToString(double value, const QLocale& locale = QLocale());
};
