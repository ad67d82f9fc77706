/*
 * Checks how a time is written out and how the label shows it: fractions of a second are dropped,
 * so 59.9 gives 0:59, minutes take two digits from 60 seconds on, and an hour stays 60 minutes.
 */
#include "video/ui/VeskTimeLabel.h"

#include <gtest/gtest.h>

TEST(FormattedTime, MinutesAndSeconds)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},   {7.9, "0:07"},  {59.9, "0:59"},  {60, "01:00"},
                 {65, "01:05"}, {750, "12:30"}, {3600, "60:00"}, {5999.5, "99:59"}};
    for (const auto& c : cases)
        EXPECT_EQ(formattedTime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(VeskTimeLabel, ShowsTheTimeAndTheDurationOnlyWhenAsked)
{
    VeskTimeLabel label;
    label.setDuration(90000);
    label.setTime(0);
    EXPECT_TRUE(label.text().isEmpty()) << "the text changes only on updateText";
    label.updateText();
    EXPECT_EQ(label.text(), "0:00/01:30");
    label.setTime(65000);
    label.updateText();
    EXPECT_EQ(label.text(), "01:05/01:30");
    // Without a duration the time stands alone, as on a terminal.
    label.setDuration(0);
    label.updateText();
    EXPECT_EQ(label.text(), "01:05");
    // A time before the start is shown as zero, without a sign.
    label.setTime(-5);
    label.updateText();
    EXPECT_EQ(label.text(), "0:00");
}
