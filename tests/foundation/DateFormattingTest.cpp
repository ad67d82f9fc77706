/*
 * Checks the conversion of dates to and from ISO text, the display formats, and the wordings for
 * ages and time spans. The inputs are fixed moments, and the relative functions are mostly given
 * an explicit "now", so the expected texts do not depend on the clock. Several tests repeat their
 * cases under different process time zones, using a scope object that changes TZ and puts it back
 * when it ends. Two kinds of "no result" are kept apart: an invalid date gives a null text, an
 * unreadable age stamp an empty one that is not null.
 */
#include "foundation/DateFormatting.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace {
// Runs a test body with the process in another time zone.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char* zone)
    {
        // An unset variable is remembered as no value, so that the destructor removes TZ instead
        // of leaving it set to an empty text.
        if (qEnvironmentVariableIsSet("TZ"))
            m_previous = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library keeps its zone data until tzset reads TZ again, so both the change and the
        // restoring need this call.
        tzset();
    }
    ~TimeZoneScope()
    {
        if (m_previous)
            qputenv("TZ", *m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    std::optional<QByteArray> m_previous;
};

// The zones lie on both sides of UTC, include a half-hour offset, and have daylight saving in
// opposite seasons.
const char* const kZones[] = {"UTC", "America/New_York", "Asia/Kolkata", "Pacific/Auckland"};

// 2024-03-05 16:07:09 UTC
const qint64 kMoment = 1709654829;
} // namespace

class DateFormattingTest : public KivraTest
{
};

TEST_F(DateFormattingTest, IsoTextIsUtcWhateverTheMachinesZone)
{
    for (const char* zone : kZones) {
        TimeZoneScope scope(zone);
        // Built inside the scope, so its local reading follows the zone: 11:07:09 in New York,
        // 21:37:09 in Kolkata, yet the same UTC text.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(kMoment);
        ASSERT_EQ(local.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(DateFormatting::VSKISO8601StringFromDate(local), "2024-03-05T16:07:09Z") << zone;
        const QDateTime read =
            DateFormatting::VSKDateFromISO8601String(DateFormatting::VSKISO8601StringFromDate(local));
        EXPECT_EQ(read.toSecsSinceEpoch(), kMoment) << zone;
    }
}

TEST_F(DateFormattingTest, IsoTextReadsZonesAndFractions)
{
    // An offset is subtracted to reach UTC, so 17:07:09+01:00 is 16:07:09Z. The fraction .750 does
    // not change the whole second. Month 13 is refused rather than carried into the next year.
    const std::pair<QString, std::optional<qint64>> cases[] = {
        {"2024-03-05T16:07:09Z", kMoment},
        {"2024-03-05T17:07:09+01:00", kMoment},
        {"2024-03-05T11:07:09-05:00", kMoment},
        {"2024-03-05T16:07:09.750Z", kMoment},
        {"yesterday", std::nullopt},
        {"2024-13-05T16:07:09Z", std::nullopt},
        {"", std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        const QDateTime date = DateFormatting::VSKDateFromISO8601String(text);
        EXPECT_EQ(date.isValid(), seconds.has_value()) << text.toStdString();
        if (seconds && date.isValid()) {
            EXPECT_EQ(date.toSecsSinceEpoch(), *seconds) << text.toStdString();
        }
    }
    // The comparison in whole seconds above cannot see the fraction, so it is checked here.
    EXPECT_EQ(DateFormatting::VSKDateFromISO8601String("2024-03-05T16:07:09.750Z").time().msec(), 750);
}

TEST_F(DateFormattingTest, NoDateGivesNoText)
{
    // The check is for null, which is stricter than empty: an invalid date must not give an empty
    // but non-null text.
    EXPECT_TRUE(DateFormatting::VSKISO8601StringFromDate(QDateTime()).isNull());
    EXPECT_TRUE(DateFormatting::shortDateFormatter(QDateTime()).isNull());
    EXPECT_TRUE(DateFormatting::mediumDateFormatter(QDateTime()).isNull());
    EXPECT_TRUE(DateFormatting::longDateFormatter(QDateTime()).isNull());
    EXPECT_TRUE(DateFormatting::vsk_relativeTimestamp(QDateTime()).isNull());
    EXPECT_TRUE(DateFormatting::vsk_relativeFutureTimestamp(QDateTime()).isNull());
}

TEST_F(DateFormattingTest, DisplayFormattersWriteTheirPartsInLocalTime)
{
    TimeZoneScope scope("Asia/Kolkata");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // 16:07 UTC is 21:37 in Kolkata.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(kMoment, Qt::UTC);

    const QString time = DateFormatting::shortDateFormatter(date, english);
    // Only parts of the text are compared, which leaves separators and the day-period mark to the
    // locale. The formatted time has neither year nor seconds.
    EXPECT_TRUE(time.contains("9:37")) << time.toStdString();
    EXPECT_FALSE(time.contains("2024")) << time.toStdString();
    EXPECT_FALSE(time.contains(":09")) << time.toStdString();

    const QString day = DateFormatting::mediumDateFormatter(date, english);
    EXPECT_TRUE(day.contains("March 5, 2024")) << day.toStdString();
    EXPECT_FALSE(day.contains("9:37")) << day.toStdString();

    const QString both = DateFormatting::longDateFormatter(date, english);
    EXPECT_TRUE(both.contains("March 5, 2024")) << both.toStdString();
    EXPECT_TRUE(both.contains("9:37")) << both.toStdString();
    EXPECT_FALSE(both.contains(":09")) << both.toStdString();
}

TEST_F(DateFormattingTest, RelativeTimestampsSpeakInWordsWithoutSeconds)
{
    // Passed as the reference moment to each call, so the words depend on the difference alone.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(kMoment, Qt::UTC);
    const auto ago = [&](qint64 seconds) {
        return DateFormatting::vsk_relativeTimestamp(now.addSecs(-seconds), now);
    };

    // 7530 seconds are 2 hours and 5 minutes, and the remaining 30 seconds are dropped.
    EXPECT_EQ(ago(2 * 3600 + 5 * 60 + 30), "2 hours, 5 minutes ago");
    EXPECT_EQ(ago(60), "1 minute ago");
    EXPECT_EQ(ago(30), "less than a minute ago");
    EXPECT_EQ(ago(0), "less than a minute ago");
    // One day and 3 minutes has zero hours, and the text stops there instead of skipping on to the
    // minutes.
    EXPECT_EQ(ago(86400 + 180), "1 day ago");
    EXPECT_EQ(ago(3 * 86400 + 3600), "3 days, 1 hour ago");
    // 400 days back is one year and 35 days; months are not used as a unit.
    EXPECT_EQ(ago(400 * 86400), "1 year, 35 days ago");
    EXPECT_EQ(DateFormatting::vsk_relativeFutureTimestamp(now.addSecs(90 * 60), now), "1 hour, 30 minutes");
}

TEST_F(DateFormattingTest, AgeTextCountsTheLargestWholeUnit)
{
    // Units are cut, not rounded: 90 minutes is 1 h and 364 days is 11 M. One minute is the least
    // shown, even for a stamp an hour in the future.
    const std::pair<qint64, QString> cases[] = {
        {30, "1 m"},          {0, "1 m"},
        {-3600, "1 m"},       {60, "1 m"},
        {45 * 60, "45 m"},    {90 * 60, "1 h"},
        {23 * 3600, "23 h"},  {3 * 86400 + 3600, "3 d"},
        {40 * 86400, "1 M"},  {364 * 86400, "11 M"},
        {400 * 86400, "1 y"}, {800 * 86400, "2 y"},
    };
    for (const char* zone : kZones) {
        TimeZoneScope scope(zone);
        // Mid-June: no daylight-saving change lies within the spans below a year.
        const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
        for (const auto& [secondsAgo, expected] : cases) {
            // now is in UTC and so is the shifted time, which makes the appended +0000 true in
            // each zone.
            const QString stamp =
                now.addSecs(-secondsAgo).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + "+0000";
            EXPECT_EQ(DateFormatting::shortRelativeAgeText(stamp, now), expected)
                << zone << " " << secondsAgo;
        }
    }
}

TEST_F(DateFormattingTest, AgeTextCountsCalendarMonths)
{
    TimeZoneScope scope("UTC");
    const QDateTime march1(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    // 30 days, yet one calendar month: January 31 plus one month is February 29.
    EXPECT_EQ(DateFormatting::shortRelativeAgeText("2024-01-31T12:00:00.000+0000", march1), "1 M");
    // One millisecond short of a calendar month, so the age falls back to days, and the incomplete
    // 29th day is not counted.
    EXPECT_EQ(DateFormatting::shortRelativeAgeText("2024-02-01T12:00:00.001+0000", march1), "28 d");
}

TEST_F(DateFormattingTest, AgeTextHonoursTheTimestampsOffset)
{
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
    // 13:30 at +0200 is 11:30 UTC, half an hour before now. Likewise 06:00 at -0500 is 11:00 UTC,
    // and 17:00 at +0530 is 11:30 UTC.
    EXPECT_EQ(DateFormatting::shortRelativeAgeText("2024-06-15T13:30:00.000+0200", now), "30 m");
    EXPECT_EQ(DateFormatting::shortRelativeAgeText("2024-06-15T06:00:00.000-0500", now), "1 h");
    EXPECT_EQ(DateFormatting::shortRelativeAgeText("2024-06-15T17:00:00.000+0530", now), "30 m");
}

TEST_F(DateFormattingTest, AgeTextOfAnythingOutsideTheFormatIsEmpty)
{
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC);
    const QString cases[] = {
        "2024-06-15T11:00:00+0000",      // no milliseconds
        "2024-06-15T11:00:00.000",       // no zone
        "2024-06-15T11:00:00.000Z",      // a letter, not a numeric offset
        "2024-06-15T11:00:00.000+01:00", // offset with a colon
        "2024-06-15T11:00:00.00+0000",   // two millisecond digits
        "2024-06-15 11:00:00.000+0000",  // no T
        "2024-02-30T11:00:00.000+0000",  // no such day
        "2024-06-15T11:00:00.000+0000 ", // trailing space
        "",
        QString(),
    };
    for (const QString& stamp : cases) {
        const QString age = DateFormatting::shortRelativeAgeText(stamp, now);
        // Unlike the formatters given an invalid date, this function answers with an empty text
        // that is not null, even for a null input.
        EXPECT_TRUE(age.isEmpty() && !age.isNull()) << stamp.toStdString();
    }
}
