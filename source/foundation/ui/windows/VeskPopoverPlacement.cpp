#include "foundation/ui/windows/VeskPopoverPlacement.h"

#include <algorithm>
#include <cmath>

namespace {
// Exclusive right and bottom edges: QRect::right() and bottom() are one less.
int rightEdge(const QRect& rect)
{
    return rect.x() + rect.width();
}

int bottomEdge(const QRect& rect)
{
    return rect.y() + rect.height();
}
} // namespace

bool VeskPopoverPlacement::isAtBottom(const QRect& anchor, const QRect& screen)
{
    if (anchor.isEmpty() || screen.isEmpty())
        return false;
    return 2 * anchor.y() + anchor.height() > 2 * screen.y() + screen.height();
}

QPoint VeskPopoverPlacement::topLeft(const QRect& anchor, const Screen& anchorScreen,
                                     const std::optional<Screen>& target, const QSize& panel,
                                     bool timerInMenuBar)
{
    // X trays have no separate status bar between the anchor and the panel,
    // so nothing is taken off for one.
    const bool mirrored = isAtBottom(anchor, anchorScreen.geometry);
    int x = rightEdge(anchor) - AnchorInset;
    // The edge the panel hangs from: below the anchor, or above it when mirrored.
    int edge = mirrored ? anchor.y() : bottomEdge(anchor);
    QRect screen = anchorScreen.geometry;

    if (target && target->geometry != anchorScreen.geometry) {
        const int fromRight = rightEdge(anchorScreen.geometry) - x;
        x = rightEdge(target->geometry) - fromRight;
        edge = mirrored ? bottomEdge(target->availableGeometry) : target->availableGeometry.y();
        x = std::max(x, target->geometry.x() + AnchorInset);
        screen = target->geometry;
    }

    x = x - int(std::lround(panel.width() / 2.0)) + CentreOffset;
    if (x + panel.width() > rightEdge(screen))
        x -= timerInMenuBar ? RightEdgeShiftWithTimer : RightEdgeShift;
    // A tray icon sits at the very right of its panel here, so that step alone
    // can leave the panel's right part, and its controls, off the screen: it is
    // kept inside the screen, its left edge winning on a screen too narrow.
    x = std::max(std::min(x, rightEdge(screen) - panel.width()), screen.x());

    const int top = mirrored ? edge - 1 - panel.height() : edge + 1;
    return {x, top};
}
