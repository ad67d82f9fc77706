#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The expiry chosen in a drop's security window, as the security update sends
// it: after an amount of time (hours, days, weeks or months), after a number of
// views, both, or never.
struct SecurityExpiration
{
    enum TimeUnit : int
    {
        Hours = 0,
        Days = 1,
        Weeks = 2,
        Months = 3,
        NoTime = 4
    };

    int timeUnit = NoTime;
    qint64 amount = 0;
    std::optional<qint64> expiresAfterViews;

    // `now` plus the amount in the time unit, by the calendar (a month is a
    // calendar month); none for NoTime or an unknown unit.
    std::optional<QDateTime> expirationDate(const QDateTime& now) const;

    // The form the service reads: "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC.
    static QString serviceText(const QDateTime& date);
};
