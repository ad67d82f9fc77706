/*
 * Turns a number of seconds into an approximate phrase by rounding to whole minutes and taking the
 * first threshold that lies above them.
 */
#include "dropsui/security/RetentionPeriodText.h"

#include <cmath>

QString RetentionPeriodText::fromSeconds(qint64 seconds)
{
    // Negative periods count as zero. Halves round up: 29 seconds give 0 minutes, 30 give 1 and 90
    // give 2.
    const double minutes = std::round(double(std::max<qint64>(seconds, 0)) / 60.0);
    if (minutes < 1)
        return QStringLiteral("less than a minute");
    if (minutes < 2)
        return QStringLiteral("1 minute");
    if (minutes < 45)
        return QString::asprintf("%.0f minutes", minutes);
    if (minutes < 90)
        return QStringLiteral("about 1 hour");
    if (minutes < 1440)
        return QString::asprintf("about %.0f hours", std::round(minutes / 60.0));
    // 2520 minutes are 42 hours, or 1.75 days, so the rounding below starts at "2 days".
    if (minutes < 2520)
        return QStringLiteral("1 day");
    if (minutes < 43200)
        return QString::asprintf("%.0f days", std::round(minutes / 1440.0));
    if (minutes < 86400)
        return QStringLiteral("about 1 month");
    if (minutes < 525600)
        return QString::asprintf("%.0f months", std::round(minutes / 43200.0));
    const double years = minutes / 525600.0;
    if (years < 1.25)
        return QStringLiteral("about 1 year");
    if (years < 1.75)
        return QStringLiteral("over 1 year");
    return QString::asprintf("over %.0f years", std::floor(years));
}
