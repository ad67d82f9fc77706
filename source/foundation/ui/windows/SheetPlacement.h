#pragma once

#include <QRect>

class QWidget;

// Where a sheet of a window (a form or settings dialog that belongs to it)
// opens: centred across its parent, its top at the parent's top, so that it
// comes down over the parent as a sheet does and never above it (the main
// window hangs below the status item: a sheet there leaves the status item
// free). It stays inside the parent's screen; a sheet taller than the room
// below the parent's top is moved up only as far as the screen's top.
class SheetPlacement
{
public:
    // The frame rectangle for a sheet whose frame is `sheetFrame` (only its size
    // counts) over a parent whose frame is `parentFrame`, on a screen whose
    // available area is `available`.
    static QRect frameFor(const QRect& sheetFrame, const QRect& parentFrame, const QRect& available);
    // Moves the sheet (before or after it is shown) to that place over its
    // parent window (where it was, when it has hidden); without a parent, or
    // one never placed, it stays where it is.
    static void place(QWidget* sheet, const QWidget* parent);
    // Places the sheet now and again each time it has been shown: a window
    // manager places a new dialog by its own rules (centred on its parent,
    // say) and takes a move only once the window is on screen.
    static void placeWhenShown(QWidget* sheet, const QWidget* parent);
};
