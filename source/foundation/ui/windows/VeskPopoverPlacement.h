#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where a popover panel goes under its anchor (the status item's window), in
// global top-left coordinates. Kept apart from the window so the arithmetic
// can be checked without a window server.
//
// The panel's middle comes about 15 points left of the anchor's right edge and
// its top one point below the anchor. A panel that would reach past the right
// edge of the screen is moved left by a fixed step (less when the recording
// timer sits beside the status item), even if it still reaches past the edge.
// An anchor in the lower half of its screen (a tray at the bottom) mirrors the
// rule: the panel's bottom comes one point above the anchor.
class VeskPopoverPlacement
{
public:
    struct Screen
    {
        QRect geometry;
        QRect availableGeometry;
    };

    static constexpr int AnchorInset = 30;
    static constexpr int CentreOffset = 15;
    static constexpr int RightEdgeShift = 150;
    static constexpr int RightEdgeShiftWithTimer = 130;

    // anchor: the frame of the anchor's window (empty when it has none);
    // anchorScreen: the screen that window is on (empty when none);
    // target: another screen to carry the position over to, if any;
    // panel: the panel's current size.
    static QPoint topLeft(const QRect& anchor, const Screen& anchorScreen,
                          const std::optional<Screen>& target, const QSize& panel, bool timerInMenuBar);

    // Whether an anchor counts as standing at the bottom of its screen.
    static bool isAtBottom(const QRect& anchor, const QRect& screen);
};
