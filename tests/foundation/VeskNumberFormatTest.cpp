/*
 * Checks the short form of counts and the writing of fractional numbers, with the locale passed in
 * so that the machine's settings play no part.
 */
#include "foundation/VeskNumberFormat.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

class VeskNumberFormatTest : public KivraTest
{
protected:
    const QLocale english{QLocale::English, QLocale::UnitedStates};
};

TEST_F(VeskNumberFormatTest, AbbreviatesCountsWithTheUnitThatKeepsTheTextShort)
{
    // Rounding to three fraction digits comes after the choice of unit: 9999 would be 9.999K,
    // which is too long, so it becomes 0.009999 million and is written 0.01M. Likewise 999999999
    // stays in millions and rounds up to 1,000M.
    const std::pair<qint64, QString> cases[] = {
        {-5, "-5"},
        {0, "0"},
        {999, "999"},
        {1000, "1K"},
        {1500, "1.5K"},
        // "1.234K" is six characters, so the count moves to millions.
        {1234, "0.001M"},
        {9999, "0.01M"},
        {999999, "1M"},
        {2500000, "2.5M"},
        {12345678, "12.346M"},
        {999999999, "1,000M"},
        {1000000000, "1B"},
        {2500000000, "2.5B"},
        // Five characters or more, but there is no unit after billions.
        {1234567890, "1.235B"},
        {1234567890123, "1,234.568B"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(VeskNumberFormat::abbreviateStringValue(value, english), expected) << value;
}

TEST_F(VeskNumberFormatTest, AbbreviationsFollowTheLocalesSeparators)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(VeskNumberFormat::abbreviateStringValue(1500, german), "1,5K");
    EXPECT_EQ(VeskNumberFormat::abbreviateStringValue(2500000, german), "2,5M");
    // Here the point groups thousands; it is not a decimal mark.
    EXPECT_EQ(VeskNumberFormat::abbreviateStringValue(999999999, german), "1.000M");
}

TEST_F(VeskNumberFormatTest, FloatToStringKeepsAtMostThreeFractionDigits)
{
    // A tiny negative such as -0.0004 rounds to zero and must lose its sign with it.
    const std::pair<double, QString> cases[] = {
        {2.5, "2.5"},  {1.0, "1"},     {2500.0, "2,500"}, {1.23456, "1.235"},
        {0.0004, "0"}, {-0.0004, "0"}, {-1.5, "-1.5"},    {1234567.125, "1,234,567.125"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(VeskNumberFormat::floatToString(value, english), expected) << value;

    EXPECT_EQ(VeskNumberFormat::floatToString(1234.5, QLocale(QLocale::German, QLocale::Germany)), "1.234,5");
    // The C locale writes no group separators.
    EXPECT_EQ(VeskNumberFormat::floatToString(2500.0, QLocale::c()), "2500");
}
