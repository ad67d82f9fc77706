#pragma once

#include <QString>

// A period in approximate words, never in seconds: "less than a minute",
// "1 minute", "5 minutes", "about 1 hour", "about 3 hours", "1 day",
// "12 days", "about 1 month", "4 months", "about 1 year", "over 2 years".
class RetentionPeriodText
{
public:
    static QString fromSeconds(qint64 seconds);
};
