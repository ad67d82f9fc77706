#pragma once

#include <QByteArray>
#include <QPoint>

#include <optional>

// Sends synthetic wheel notches (button 5, toward the content's end) to the
// window under the pointer through the X server's XTEST extension. Each
// program scrolls its own amount per notch, so callers measure the result.
class ScrollManagerWheel
{
public:
    // Whether the display (empty: $DISPLAY) offers XTEST.
    static bool isAvailable(const QByteArray& display = QByteArray());
    // Sends the notches and waits until the server has taken them; false when
    // there is no display, no XTEST or the server refused one.
    bool postScrollWheelNotches(int notches) const;

    // The X pointer: moved to a global point, and where it is (none without
    // a display). Our own connection, so it works whatever Qt draws on.
    static bool warpPointer(const QPoint& global);
    static std::optional<QPoint> pointerPosition();
};
