#pragma once

#include <QByteArray>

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
};
