#include "recordings/PipeWireCaptureStream.h"

#include <gtest/gtest.h>

// The part of a screen cast's frame that shows an area: the desktop's frames
// may be larger than the display's points (a scaled output) or cut short,
// and what lies outside the frame is never read.
TEST(ScreenCastCropTest, AreaMapsOntoTheFramesPixels)
{
    const struct
    {
        QRect area;
        QSize display;
        QSize frame;
        QRect expected;
    } cases[] = {
        // The whole display, for a full-screen recording.
        {{}, {1280, 800}, {1280, 800}, {0, 0, 1280, 800}},
        {{213, 133, 853, 533}, {1280, 800}, {1280, 800}, {213, 133, 853, 533}},
        // An output at scale 2: twice the pixels.
        {{100, 50, 300, 200}, {1280, 800}, {2560, 1600}, {200, 100, 600, 400}},
        // A frame smaller than the area reaches: cut to the frame.
        {{1000, 600, 400, 300}, {1280, 800}, {1280, 800}, {1000, 600, 280, 200}},
        // No display size known: the whole frame.
        {{10, 10, 20, 20}, {}, {640, 480}, {0, 0, 640, 480}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PipeWireCaptureStream::cropOf(c.area, c.display, c.frame), c.expected)
            << c.area.x() << "," << c.area.y() << " " << c.area.width() << "x" << c.area.height() << " on "
            << c.frame.width() << "x" << c.frame.height();
}
