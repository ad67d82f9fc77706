#include "recordings/SCContext.h"

#include <gtest/gtest.h>

// Two displays side by side of different heights leave a corner of the X
// screen that no display shows: a point there has no display, and no content
// has none at all.
TEST(DisplayUnderPointerTest, ThePointIsOnADisplayOrOnNone)
{
    SCContext::resetForTesting();
    EXPECT_FALSE(SCContext::getSCDisplayAt(QPoint(10, 10))) << "no content";

    ShareableContent content;
    content.displays = {ShareableDisplay{1, QStringLiteral("left"), QRect(0, 0, 1024, 768), ":9"},
                        ShareableDisplay{2, QStringLiteral("right"), QRect(1024, 0, 800, 600), ":9"}};
    SCContext::setAvailableContent(content);
    const struct
    {
        QPoint point;
        quint32 display; // 0: none
    } cases[] = {
        {{0, 0}, 1},      {{1023, 767}, 1}, {{1024, 0}, 2},
        {{1823, 599}, 2}, {{1500, 700}, 0}, // below the right display, beside the left one
        {{-1, 10}, 0},    {{1824, 10}, 0},
    };
    for (const auto& c : cases) {
        const std::optional<ShareableDisplay> found = SCContext::getSCDisplayAt(c.point);
        EXPECT_EQ(found ? found->displayID : 0u, c.display) << c.point.x() << "," << c.point.y();
    }
    SCContext::resetForTesting();
}
