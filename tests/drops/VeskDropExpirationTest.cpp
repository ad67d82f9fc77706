/*
 * Checks the expiry choices offered for a drop: the standard menu list, the archive round trip,
 * the names built from the limits and the dates worked out from them. A choice may carry a time
 * limit, a view limit, both or neither. An absent limit is a missing optional, never 0, and the
 * tests depend on that difference throughout.
 */
#include "drops/VeskDropExpiration.h"
#include "drops/VSKDrop.h"

#include <gtest/gtest.h>

namespace {
// One expected menu row. A null name marks a separator, and a missing time or view count means the
// choice sets no such limit.
struct Choice
{
    const char* name;
    std::optional<qint64> time;
    int unit;
    std::optional<qint64> views;
    int tag;
};
} // namespace

TEST(VeskDropExpirationTest, StandardChoicesInMenuOrderShareOneSeparator)
{
    const Choice expected[] = {
        {"Never", std::nullopt, 4, std::nullopt, 5004},
        {nullptr, std::nullopt, 4, std::nullopt, 5000},
        {"in 1 hour", 1, 0, std::nullopt, 0},
        {"in 1 day", 1, 1, std::nullopt, 1},
        {"in 1 week", 1, 2, std::nullopt, 2},
        {nullptr, std::nullopt, 4, std::nullopt, 5000},
        {"after 1 view", std::nullopt, 4, 1, 4},
        {"after 10 views", std::nullopt, 4, 10, 5},
        {nullptr, std::nullopt, 4, std::nullopt, 5000},
        {"Advanced settings...", std::nullopt, 4, std::nullopt, 5002},
    };
    const auto options = VSKDrop::expirationOptions();
    // The loop indexes both lists together, so a difference in length has to end the test first.
    ASSERT_EQ(options.size(), int(std::size(expected)));
    for (int i = 0; i < options.size(); ++i) {
        const auto& option = options.at(i);
        const Choice& want = expected[i];
        EXPECT_EQ(option->name(), want.name ? QString::fromUtf8(want.name) : QString()) << i;
        EXPECT_EQ(option->expiresAfterTime(), want.time) << i;
        EXPECT_EQ(option->timeUnit(), want.unit) << i;
        EXPECT_EQ(option->expiresAfterViews(), want.views) << i;
        EXPECT_EQ(option->tag(), want.tag) << i;
    }
    // These compare the pointers, not the contents: the three separators must be one shared
    // object.
    EXPECT_EQ(options.at(1), options.at(5));
    EXPECT_EQ(options.at(5), options.at(8));
    // Every call builds a fresh list.
    EXPECT_NE(VSKDrop::expirationOptions().first(), options.first());
}

TEST(VeskDropExpirationTest, ArchiveKeepsAbsentValuesAbsentAndRefusesUnknownUnits)
{
    const auto week =
        VeskDropExpiration::initWithName(QStringLiteral("in 1 week"), 1, VeskDropExpiration::Weeks, 2);
    const auto back = VeskDropExpiration::fromArchive(week->archive());
    EXPECT_EQ(back->name(), QStringLiteral("in 1 week"));
    EXPECT_EQ(back->expiresAfterTime(), 1);
    // Absence must survive the archive. Read back as 0, the limit would mean "expired", as the
    // name test below shows.
    EXPECT_FALSE(back->expiresAfterViews().has_value());
    EXPECT_EQ(back->timeUnit(), VeskDropExpiration::Weeks);
    EXPECT_EQ(back->tag(), 2);

    // 9 is not a known unit, so the choice falls back to having no time limit instead of keeping
    // the number.
    const auto odd =
        VeskDropExpiration::fromArchive({{QStringLiteral("timeUnit"), 9}, {QStringLiteral("tag"), 5003}});
    EXPECT_EQ(odd->timeUnit(), VeskDropExpiration::NoTimeLimit);
    EXPECT_FALSE(odd->expiresAfterTime().has_value());
}

TEST(VeskDropExpirationTest, NamesAreBuiltFromTheLimits)
{
    // Each limit gives one part, and " or " joins them when both are set. An amount of 1 takes the
    // singular, 0 views reads "expired", and the unknown unit 7 adds no word, leaving "in 4".
    const struct
    {
        std::optional<qint64> time;
        int unit;
        std::optional<qint64> views;
        const char* name;
    } cases[] = {
        {3, VeskDropExpiration::Days, 5, "in 3 days or after 5 views"},
        {1, VeskDropExpiration::Hours, std::nullopt, "in 1 hour"},
        {1, VeskDropExpiration::Weeks, std::nullopt, "in 1 week"},
        {2, VeskDropExpiration::Weeks, std::nullopt, "in 2 weeks"},
        {12, VeskDropExpiration::Months, 1, "in 12 months or after 1 view"},
        {std::nullopt, VeskDropExpiration::NoTimeLimit, 0, "expired"},
        {std::nullopt, VeskDropExpiration::NoTimeLimit, 10, "after 10 views"},
        {4, 7, std::nullopt, "in 4"},
    };
    for (const auto& c : cases) {
        // The name is built on a separate copy, so the object initWithName() returned is left
        // unchanged.
        auto choice = std::make_shared<VeskDropExpiration>(
            *VeskDropExpiration::initWithName(QString(), c.time, c.unit, c.views, 0));
        choice->prepareExpirationName();
        EXPECT_EQ(choice->name(), QString::fromUtf8(c.name));
    }
}

TEST(VeskDropExpirationTest, ExpiryDatesFollowTheCalendarAndRefuseAmountsPastAnyDate)
{
    // The last day of January is chosen for the month row: February 2025 has no 31st, so one month
    // later is the 28th.
    const QDateTime now(QDate(2025, 1, 31), QTime(10, 0));
    // 25 hours after 10:00 is 11:00 the next day. Without a time limit the amount 5 is ignored and
    // now comes back. The largest qint64 would overflow once turned into smaller units, 120000
    // months is 10000 years, and -1 lies in the past: all of these must give an invalid date.
    const struct
    {
        qint64 amount;
        int unit;
        QDateTime expected;
    } cases[] = {
        {2, VeskDropExpiration::Weeks, QDateTime(QDate(2025, 2, 14), QTime(10, 0))},
        {1, VeskDropExpiration::Months, QDateTime(QDate(2025, 2, 28), QTime(10, 0))},
        {25, VeskDropExpiration::Hours, QDateTime(QDate(2025, 2, 1), QTime(11, 0))},
        {5, VeskDropExpiration::NoTimeLimit, now},
        {9223372036854775807LL, VeskDropExpiration::Hours, QDateTime()},
        {9223372036854775807LL, VeskDropExpiration::Weeks, QDateTime()},
        {120000, VeskDropExpiration::Months, QDateTime()},
        {-1, VeskDropExpiration::Days, QDateTime()},
    };
    for (const auto& c : cases) {
        const auto choice = VeskDropExpiration::initWithName(QString(), c.amount, c.unit, 0);
        EXPECT_EQ(choice->getExpirationDate(now), c.expected) << c.amount << " unit " << c.unit;
    }
    // The unit text brings its own leading space, so it can be put straight after the amount.
    EXPECT_EQ(VeskDropExpiration::stringForExpirationUnit(3, true), " months");
    EXPECT_EQ(VeskDropExpiration::stringForExpirationUnit(4, true), "");
}
