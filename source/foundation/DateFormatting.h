#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Shared date conversions: ISO-8601 texts of the service, display texts in the
// user's locale, time-ago texts and the compact age of a notice ("3 d").
// No date is an invalid QDateTime; no text is a null QString.
class DateFormatting
{
public:
    // Reads an ISO-8601 date and time ("2024-03-05T16:07:09Z", offsets and
    // milliseconds allowed; without a zone, local time). Invalid when the text is
    // null or does not parse. The answer is in UTC.
    static QDateTime VSKDateFromISO8601String(const QString& text);
    // The date as ISO-8601 with its time of day in UTC, to the second
    // ("2024-03-05T16:07:09Z"); null for an invalid date.
    static QString VSKISO8601StringFromDate(const QDateTime& date);

    // Display texts in local time; null for an invalid date.
    // Time only, short style.
    static QString shortDateFormatter(const QDateTime& date, const QLocale& locale = QLocale());
    // Date only, long style.
    static QString mediumDateFormatter(const QDateTime& date, const QLocale& locale = QLocale());
    // Long date followed by the short time.
    static QString longDateFormatter(const QDateTime& date, const QLocale& locale = QLocale());

    // The time between now and the date in words without seconds, with " ago"
    // ("2 hours, 5 minutes ago"); the future form has no suffix. Null for an
    // invalid date.
    static QString vsk_relativeTimestamp(const QDateTime& date,
                                         const QDateTime& now = QDateTime::currentDateTimeUtc());
    static QString vsk_relativeFutureTimestamp(const QDateTime& date,
                                               const QDateTime& now = QDateTime::currentDateTimeUtc());
    // A length of time in words: the largest non-zero unit of years (365 days),
    // days, hours and minutes, and the next smaller unit when it is not zero;
    // "less than a minute" below one minute. The sign is ignored.
    static QString durationText(qint64 seconds);

    // Reads "yyyy-MM-dd'T'HH:mm:ss.SSSZ" (UTS #35): exactly three millisecond
    // digits and a numeric offset such as "+0000" or "-0500". "Z" and "+05:00"
    // are not this form and do not read. Invalid when the text does not match.
    static QDateTime dateFromAgeTimestamp(const QString& timestamp);
    // Writes that form in the date's own time zone or offset
    // ("2026-01-01T10:00:00.000+0000"); null for an invalid date. What it
    // writes reads back as the same moment.
    static QString ageTimestampFromDate(const QDateTime& date);
    // The compact age of such a timestamp: the first of years "y", months "M",
    // days "d", hours "h" and minutes "m" (each counted on its own in local
    // calendar terms from the date to now) that is 1 or more, as "<n> <letter>";
    // "1 m" when none is (under a minute, or in the future); empty when the
    // timestamp does not read.
    static QString shortRelativeAgeText(const QString& timestamp,
                                        const QDateTime& now = QDateTime::currentDateTime());
};
