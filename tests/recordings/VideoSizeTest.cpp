/*
 * Runs RecordSCK::updateVideoSize over a table and compares the size it writes back into the
 * configuration. The stream type, the area and the quality are shared settings, so each row sets
 * all three before the call.
 */
#include "foundation/VeskPreferences.h"
#include "recordings/RecordSCK.h"
#include "recordings/SCContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using VideoSizeTest = KivraTest;

// The output size by quality: heights capped at 1080 or 720 with the aspect
// kept, full size for the top quality (areas also at quality 2), always even.
TEST_F(VideoSizeTest, OutputSizeFollowsTheQuality)
{
    // 2880x1800 at quality 0 shrinks by 1080 / 1800 to 1728x1080. Quality 3 still brings 5120x2880
    // down to 3840x2160, and quality 5 gives the 720 height. Odd sizes go up: 1001x601 becomes
    // 1002x602.
    const struct
    {
        StreamType type;
        QSize pixels; // display pixels (display kind)
        QSizeF area;  // points (area kind)
        int quality;
        QSize expected;
    } cases[] = {
        {StreamType::display, {2880, 1800}, {}, 0, {1728, 1080}},
        {StreamType::display, {2880, 1800}, {}, 1, {1152, 720}},
        {StreamType::display, {2880, 1800}, {}, 2, {1152, 720}},
        {StreamType::display, {2880, 1800}, {}, 3, {2880, 1800}},
        {StreamType::display, {5120, 2880}, {}, 3, {3840, 2160}},
        {StreamType::display, {1920, 1080}, {}, 5, {1280, 720}},
        {StreamType::area, {}, {1001, 601}, 0, {1002, 602}},
        {StreamType::area, {}, {1001, 601}, 2, {1002, 602}},
        {StreamType::area, {}, {1001, 601}, 3, {1002, 602}},
        {StreamType::area, {}, {1600, 1200}, 1, {960, 720}},
        {StreamType::area, {}, {201.5, 151.5}, 0, {202, 152}},
    };
    auto engine = std::make_shared<RecordSCK>(nullptr, TestEnvironment::root());
    for (const auto& c : cases) {
        SCContext::setStreamType(c.type);
        SCContext::setScreenArea(QRectF(QPointF(0, 0), c.area));
        VeskPreferences::setRecordVideoQuality(c.quality);
        StreamConfiguration configuration;
        // An area row leaves pixels at QSize's default of -1x-1, so its result has to come from
        // the screen area.
        configuration.width = c.pixels.width();
        configuration.height = c.pixels.height();
        engine->updateVideoSize(configuration);
        EXPECT_EQ(QSize(configuration.width, configuration.height), c.expected)
            << "quality " << c.quality << " area " << c.area.width() << "x" << c.area.height();
    }
    SCContext::resetForTesting();
}
