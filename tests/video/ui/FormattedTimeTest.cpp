#include "VeskTimeLabel.h"

#include <gtest/gtest.h>

TEST(FormattedTime, MinutesAndSeconds)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},     {7.9, "0:07"},    {59.9, "0:59"},   {60, "01:00"},
                 {65, "01:05"},   {750, "12:30"},   {3600, "60:00"},  {5999.5, "99:59"}};
    for (const auto& c : cases)
        EXPECT_EQ(formattedTime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}
