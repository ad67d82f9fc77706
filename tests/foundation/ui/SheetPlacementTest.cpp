#include "foundation/ui/windows/SheetPlacement.h"

#include <gtest/gtest.h>

// A sheet comes down from its parent's top, centred across it, and stays on
// the parent's screen; it never rises above the parent unless the screen ends.
TEST(SheetPlacement, ASheetHangsFromItsParentsTopInsideTheScreen)
{
    const QRect screen(0, 30, 1280, 770); // a panel of 30 at the top
    struct Case
    {
        const char* name;
        QRect parent;
        QSize sheet;
        QRect expected;
    };
    const Case cases[] = {
        {"centred under the parent's top", {880, 40, 380, 600}, {300, 250}, {920, 40, 300, 250}},
        {"wider than the parent, kept on screen", {900, 40, 380, 600}, {500, 250}, {780, 40, 500, 250}},
        {"at the screen's left edge", {0, 40, 200, 400}, {300, 200}, {0, 40, 300, 200}},
        {"taller than the room below the parent", {880, 500, 380, 300}, {300, 400}, {920, 400, 300, 400}},
        {"taller than the screen: its top on the screen",
         {880, 40, 380, 600},
         {300, 900},
         {920, 30, 300, 900}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SheetPlacement::frameFor(QRect(QPoint(), c.sheet), c.parent, screen), c.expected) << c.name;
}
