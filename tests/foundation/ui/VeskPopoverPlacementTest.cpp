// Where the popover panel lands under its anchor, in top-left coordinates.
#include "foundation/ui/windows/VeskPopoverPlacement.h"

#include <gtest/gtest.h>

namespace {
using Screen = VeskPopoverPlacement::Screen;

const Screen kPrimary{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)};
// To the right of the primary screen, with a panel of 30 along its top.
const Screen kSecond{QRect(1280, 0, 1024, 768), QRect(1280, 30, 1024, 738)};

struct PlacementCase
{
    const char* name;
    QRect anchor;
    std::optional<Screen> target;
    QSize panel;
    bool timer;
    QPoint expected;
};

// The anchor (the status item's window) is on the primary screen in every case.
const PlacementCase kCases[] = {
    // Right edge 626: the middle at 611, the top one below the anchor's bottom 24.
    {"top anchor, fits", QRect(600, 0, 26, 24), std::nullopt, QSize(400, 300), false, QPoint(411, 25)},
    // Half of 401 rounds away from zero to 201.
    {"odd width rounds half up", QRect(600, 0, 26, 24), std::nullopt, QSize(401, 300), false,
     QPoint(410, 25)},
    {"timer changes nothing when it fits", QRect(600, 0, 26, 24), std::nullopt, QSize(400, 300), true,
     QPoint(411, 25)},
    // Centred at 965 it would end at 1365 > 1280: 150 left (130 with the timer) brings it in.
    {"past the right edge moves 150", QRect(1150, 8, 30, 26), std::nullopt, QSize(400, 300), false,
     QPoint(815, 35)},
    {"past the right edge moves 130 with the timer", QRect(1150, 8, 30, 26), std::nullopt, QSize(400, 300),
     true, QPoint(835, 35)},
    // Centred at 1055 it would end at 1455: after the move still past, so it ends on the edge.
    {"still past after the move ends on the edge", QRect(1240, 8, 30, 26), std::nullopt, QSize(400, 300),
     false, QPoint(880, 35)},
    {"still past after the smaller move ends on the edge", QRect(1240, 8, 30, 26), std::nullopt,
     QSize(400, 300), true, QPoint(880, 35)},
    {"wider than the screen starts at its left edge", QRect(1240, 8, 30, 26), std::nullopt, QSize(1400, 300),
     false, QPoint(0, 35)},
    // Ends exactly at the edge: not past it.
    {"ending on the edge stays", QRect(1065, 0, 30, 24), std::nullopt, QSize(400, 300), false,
     QPoint(880, 25)},
    // A tray at the bottom: the panel's bottom one point above the anchor's top 776.
    {"bottom anchor mirrored", QRect(600, 776, 26, 24), std::nullopt, QSize(400, 300), false,
     QPoint(411, 475)},
    {"bottom anchor past the right edge", QRect(1240, 776, 30, 24), std::nullopt, QSize(400, 300), false,
     QPoint(880, 475)},
    // Same distance (684) from the second screen's right edge, under its work area.
    {"another screen", QRect(600, 0, 26, 24), kSecond, QSize(400, 300), false, QPoint(1435, 31)},
    // 1270 from the right edge would leave the screen: the anchor point is kept
    // 30 inside its left edge, and the panel centred there would start left of
    // the screen, so it starts on the screen's left edge.
    {"another screen keeps the panel on it at the left", QRect(0, 0, 40, 24), kSecond, QSize(400, 300), false,
     QPoint(1280, 31)},
    // 1929 after the move would still end past 2304: it ends on the edge.
    {"another screen, past its right edge", QRect(1240, 8, 30, 26), kSecond, QSize(400, 300), false,
     QPoint(1904, 31)},
    {"another screen from a bottom anchor", QRect(600, 776, 26, 24), kSecond, QSize(400, 300), false,
     QPoint(1435, 467)},
    {"the anchor's own screen given", QRect(600, 0, 26, 24), kPrimary, QSize(400, 300), false,
     QPoint(411, 25)},
};
} // namespace

TEST(VeskPopoverPlacementTest, PlacesThePanelUnderItsAnchor)
{
    for (const PlacementCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VeskPopoverPlacement::topLeft(c.anchor, kPrimary, c.target, c.panel, c.timer), c.expected);
    }
}
