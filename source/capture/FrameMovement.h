#pragma once

#include <QImage>

#include <optional>

// How far the content moved up between two grabs of the same area: the m for
// which the newer grab's rows [0, h - m) repeat the older grab's rows
// [m, h). Rows are compared exactly (grabs are lossless); a few rows may
// differ (a blinking caret). Among the shifts that fit, the one with the
// fewest differing rows wins, and of those the one nearest `expected`.
class FrameMovement
{
public:
    // Shifts from 0 to maxShift are tried (the grab's height minus the
    // smallest overlap worth trusting, when negative). None when the grabs
    // differ in size or no shift fits.
    static std::optional<int> measure(const QImage& older, const QImage& newer, int expected = 0,
                                      int maxShift = -1);
};
