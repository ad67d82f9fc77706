// Where the popover panel lands under its anchor, in top-left coordinates.
#include "VeskPopoverPlacement.h"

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
    // Centred at 1055 it would end at 1455 > 1280: 150 left, still past the edge.
    {"past the right edge moves 150", QRect(1240, 8, 30, 26), std::nullopt, QSize(400, 300), false,
     QPoint(905, 35)},
    {"past the right edge moves 130 with the timer", QRect(1240, 8, 30, 26), std::nullopt, QSize(400, 300),
     true, QPoint(925, 35)},
    // Ends exactly at the edge: not past it.
    {"ending on the edge stays", QRect(1065, 0, 30, 24), std::nullopt, QSize(400, 300), false,
     QPoint(880, 25)},
    // A tray at the bottom: the panel's bottom one point above the anchor's top 776.
    {"bottom anchor mirrored", QRect(600, 776, 26, 24), std::nullopt, QSize(400, 300), false,
     QPoint(411, 475)},
    {"bottom anchor past the right edge", QRect(1240, 776, 30, 24), std::nullopt, QSize(400, 300), false,
     QPoint(905, 475)},
    // Same distance (684) from the second screen's right edge, under its work area.
    {"another screen", QRect(600, 0, 26, 24), kSecond, QSize(400, 300), false, QPoint(1435, 31)},
    // 1270 from the right edge would leave the screen: kept 30 inside its left edge.
    {"another screen keeps 30 from its left edge", QRect(0, 0, 40, 24), kSecond, QSize(400, 300), false,
     QPoint(1125, 31)},
    {"another screen, past its right edge", QRect(1240, 8, 30, 26), kSecond, QSize(400, 300), false,
     QPoint(1929, 31)},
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
