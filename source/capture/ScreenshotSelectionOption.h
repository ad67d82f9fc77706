#pragma once

// What a selection on the overlays is for.
enum ScreenshotSelectionOption : unsigned
{
    // A click picks a whole screen (drag only for the annotate command).
    ScreenshotSelectionWholeScreen = 0,
    // A 5-second countdown, then the rectangle.
    ScreenshotSelectionDelayed = 1,
    ScreenshotSelectionArea = 2,
    // The user clicks the window to capture.
    ScreenshotSelectionWindow = 3,
    ScreenshotSelectionScrolling = 4,
};
