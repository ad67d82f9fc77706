/*
 * Turns a chosen amount and unit into a moment, and writes a moment as the service's UTC text.
 */
#include "service/SecurityExpiration.h"

#include <QTimeZone>

std::optional<QDateTime> SecurityExpiration::expirationDate(const QDateTime& now) const
{
    switch (timeUnit) {
    case Hours:
        return now.addSecs(amount * 3600);
    case Days:
        return now.addDays(amount);
    case Weeks:
        return now.addDays(amount * 7);
    case Months:
        // When the target month lacks the day, Qt settles on that month's last one: 31 January
        // plus one month gives 28 or 29 February.
        return now.addMonths(int(amount));
    default:
        return std::nullopt;
    }
}

QString SecurityExpiration::serviceText(const QDateTime& date)
{
    // The 'Z' is a quoted literal, so the conversion to UTC has to come first: 14:00 at +02:00 is
    // written as 12:00:00.000Z.
    return date.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}
