// Where the action panel and the hint bubble of a scrolling capture go.

#include "capture/ScrollingScreenshotActionsPanel.h"
#include "capture/ScrollingScreenshotHelp.h"

#include <gtest/gtest.h>

using Position = ScrollingScreenshotActionsPanel::ActionPanelPosition;

// Feeds fixed rectangles to the two static placement functions and compares the frames they
// return, so no window has to be shown. The panel cases also check the position kind and the log
// lines reported through the out-parameters; the bubble cases check width, font size and centring.
TEST(ScrollCapturePanelTest, ThePanelHangsBelowTheSelectionOrInsideItWithoutRoom)
{
    const QRect view(0, 0, 1000, 800);
    const QSize panel(240, 44);
    struct Case
    {
        const char* what;
        QRect selection;
        QRect frame;
        Position position;
        QStringList log;
    };
    // The panel sits 10 px under the selection and is centred on it: x = 300 + 400/2 - 240/2 =
    // 380, y = 400 + 10 = 410. Near the right edge x would be 800, so it becomes 1000 - 240 = 760;
    // near the left it would be -35, so it becomes 0. A raised panel ends 10 px above the
    // selection's bottom: 750 - 44 - 10 = 696. A bottom of 702 leaves exactly 98 px and still
    // raises it; 701 leaves 99 and does not.
    const QList<Case> cases = {
        {"centred below", {300, 100, 400, 300}, {380, 410, 240, 44}, Position::bottom, {}},
        {"right edge",
         {850, 100, 140, 300},
         {760, 410, 240, 44},
         Position::bottom,
         {"Adjusted action panel right"}},
        {"left edge",
         {10, 100, 150, 300},
         {0, 410, 240, 44},
         Position::bottom,
         {"Adjusted action panel left"}},
        // Raised when the selection's bottom is within twice the panel's height plus 10 (98 px).
        {"no room below",
         {300, 100, 400, 650},
         {380, 696, 240, 44},
         Position::bottomRaised,
         {"Adjusted action panel up"}},
        {"at the limit",
         {300, 100, 400, 602},
         {380, 648, 240, 44},
         Position::bottomRaised,
         {"Adjusted action panel up"}},
        {"a row more room", {300, 100, 400, 601}, {380, 711, 240, 44}, Position::bottom, {}},
    };
    for (const Case& c : cases) {
        Position position = Position::bottom;
        QStringList log;
        EXPECT_EQ(ScrollingScreenshotActionsPanel::placement(c.selection, view, panel, &position, &log),
                  c.frame)
            << c.what;
        EXPECT_EQ(position, c.position) << c.what;
        EXPECT_EQ(log, c.log) << c.what;
    }
    // On a second screen the same rules hold in its own frame.
    Position position;
    // The log argument is optional and left out here. The result is the first case moved by the
    // screen's x origin of 1000.
    EXPECT_EQ(ScrollingScreenshotActionsPanel::placement({1300, 100, 400, 300}, {1000, 0, 1000, 800}, panel,
                                                         &position),
              QRect(1380, 410, 240, 44));
}

TEST(ScrollCapturePanelTest, TheBubbleIsCentredAndSizedByTheSelection)
{
    struct Case
    {
        QRect selection;
        int width;
        int font;
    };
    // The width follows the selection between 165 and 300; the font changes from 13 to 16 between
    // 260 and 261.
    const QList<Case> cases = {
        {{100, 100, 150, 400}, 165, 13},
        {{100, 100, 260, 400}, 260, 13},
        {{100, 100, 261, 400}, 261, 16},
        {{100, 100, 500, 400}, 300, 16},
    };
    for (const Case& c : cases) {
        int font = 0;
        const QRect frame = ScrollingScreenshotHelp::placement(c.selection, &font);
        EXPECT_EQ(frame.width(), c.width);
        EXPECT_EQ(font, c.font);
        // One pixel of slack, as QRect::center() rounds to whole pixels when the two widths differ
        // in parity.
        EXPECT_LE(qAbs(frame.center().x() - c.selection.center().x()), 1) << c.width;
        EXPECT_LE(qAbs(frame.center().y() - c.selection.center().y()), 1);
    }
}
