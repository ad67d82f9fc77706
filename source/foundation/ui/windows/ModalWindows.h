#pragma once

// What the global shortcuts do with our windows before they start a capture,
// so that the capture is not covered:
// - an annotation window (a subclass of VeskAnnotateWindow) that is visible and
//   not minimised goes behind the other windows and gives up the focus;
// - every other VeskModalWindow is hidden;
// - every other window titled "Settings" is hidden;
// - the rest stay as they are.
//
// Main thread.
class ModalWindows
{
public:
    static void sendModalWindowsToBack();
};
