/*
 * Converts dates to and from text without keeping any state. The two relative timestamp functions
 * reduce the gap to seconds and share durationText() for the wording. shortRelativeAgeText() goes
 * its own way: it parses with dateFromAgeTimestamp() and counts calendar units itself, so its
 * years and months follow the calendar while durationText() uses fixed 365-day years.
 */
#include "foundation/DateFormatting.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cstdlib>

QDateTime DateFormatting::VSKDateFromISO8601String(const QString& text)
{
    if (text.isNull())
        return {};
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    return date.isValid() ? date.toUTC() : QDateTime();
}

QString DateFormatting::VSKISO8601StringFromDate(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    return date.toUTC().toString(Qt::ISODate);
}

QString DateFormatting::shortDateFormatter(const QDateTime& date, const QLocale& locale)
{
    if (!date.isValid())
        return {};
    return locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

QString DateFormatting::mediumDateFormatter(const QDateTime& date, const QLocale& locale)
{
    if (!date.isValid())
        return {};
    return locale.toString(date.toLocalTime().date(), QLocale::LongFormat);
}

QString DateFormatting::longDateFormatter(const QDateTime& date, const QLocale& locale)
{
    if (!date.isValid())
        return {};
    // Joins the locale's own two patterns, because the long date style has to be paired with the
    // short time style.
    const QString format =
        locale.dateFormat(QLocale::LongFormat) + u' ' + locale.timeFormat(QLocale::ShortFormat);
    return locale.toString(date.toLocalTime(), format);
}

// The direction of the gap is not checked here or in the future form, so the caller picks the one
// that suits the date.
QString DateFormatting::vsk_relativeTimestamp(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid())
        return {};
    return durationText(now.secsTo(date)) + QStringLiteral(" ago");
}

QString DateFormatting::vsk_relativeFutureTimestamp(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid())
        return {};
    return durationText(now.secsTo(date));
}

QString DateFormatting::durationText(qint64 seconds)
{
    // Unit sizes in minutes, largest first; the division below relies on that order and on the
    // last unit being 1.
    struct Unit
    {
        qint64 minutes;
        const char* singular;
        const char* plural;
    };
    static constexpr std::array<Unit, 4> units{{
        {365 * 24 * 60, "year", "years"},
        {24 * 60, "day", "days"},
        {60, "hour", "hours"},
        {1, "minute", "minutes"},
    }};

    // Whole minutes, rounded down: 7,500 seconds become 125 minutes, which split into 2 hours and
    // 5 minutes.
    qint64 remaining = std::llabs(seconds) / 60;
    if (remaining == 0)
        return QStringLiteral("less than a minute");
    std::array<qint64, units.size()> counts{};
    for (size_t i = 0; i < units.size(); ++i) {
        counts[i] = remaining / units[i].minutes;
        remaining %= units[i].minutes;
    }
    const auto words = [&](size_t i) {
        return QStringLiteral("%1 %2").arg(counts[i]).arg(
            QLatin1String(counts[i] == 1 ? units[i].singular : units[i].plural));
    };
    size_t first = 0;
    // Cannot run past the end: at least one minute remains at this point, so some count is
    // non-zero.
    while (counts[first] == 0)
        ++first;
    QStringList parts{words(first)};
    // Only the directly following unit is considered. 86,700 seconds are 1 day, 0 hours and 5
    // minutes, and read "1 day".
    if (first + 1 < units.size() && counts[first + 1] > 0)
        parts.append(words(first + 1));
    return parts.join(QStringLiteral(", "));
}

QDateTime DateFormatting::dateFromAgeTimestamp(const QString& timestamp)
{
    static const QRegularExpression format(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})([+-])(\d{2})(\d{2})$)"));
    const QRegularExpressionMatch match = format.match(timestamp);
    if (!match.hasMatch())
        return {};
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6), number(7));
    const int offsetHours = number(9);
    const int offsetMinutes = number(10);
    // The pattern checks only digit counts, so a text such as month 13 matches it and is rejected
    // here.
    if (!date.isValid() || !time.isValid() || offsetHours > 23 || offsetMinutes > 59)
        return {};
    const int sign = match.capturedView(8) == u"-" ? -1 : 1;
    return QDateTime(date, time, Qt::OffsetFromUTC, sign * (offsetHours * 3600 + offsetMinutes * 60));
}

QString DateFormatting::ageTimestampFromDate(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    const int offset = date.offsetFromUtc();
    // The sign is written separately, so the split works on the absolute value: an offset of
    // -5,400 seconds is 90 minutes and gives "-0130".
    const int minutes = std::abs(offset) / 60;
    return date.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString DateFormatting::shortRelativeAgeText(const QString& timestamp, const QDateTime& now)
{
    const QDateTime parsed = dateFromAgeTimestamp(timestamp);
    if (!parsed.isValid())
        return QString(QLatin1String(""));
    const QDateTime from = parsed.toLocalTime();
    const QDateTime to = now.toLocalTime();

    qint64 years = to.date().year() - from.date().year();
    // The difference of year numbers counts a year that may not be complete. From 31 December 2023
    // to 1 January 2024 it is 1, but adding a year passes the end, so it drops to 0. Months and
    // days are corrected the same way.
    if (from.addYears(int(years)) > to)
        --years;
    qint64 months =
        qint64(to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month();
    if (from.addMonths(int(months)) > to)
        --months;
    qint64 days = from.date().daysTo(to.date());
    if (from.addDays(days) > to)
        --days;
    const qint64 seconds = from.secsTo(to);

    // Largest unit first, since the loop returns at the first count of 1 or more. From 10:00 to
    // 09:00 the next day, days fall from 1 to 0 and 82,800 seconds give "23 h".
    const std::array<std::pair<qint64, QChar>, 5> counts{
        {{years, u'y'}, {months, u'M'}, {days, u'd'}, {seconds / 3600, u'h'}, {seconds / 60, u'm'}}};
    for (const auto& [count, letter] : counts) {
        if (count >= 1)
            return QStringLiteral("%1 %2").arg(count).arg(letter);
    }
    return QStringLiteral("1 m");
}
