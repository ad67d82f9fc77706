#pragma once

#include <QByteArray>

// Whether a compositing manager runs on an X11 display: one owns the
// _NET_WM_CM_S<screen> selection of the display's screen. Without one,
// translucent windows paint opaque, so a window that must show what lies
// beneath it has to draw that itself.
class CompositingManager
{
public:
    // Asks the X server afresh on each call (one round trip on a connection
    // of its own). False when there is no display (empty name: $DISPLAY).
    static bool isRunning(const QByteArray& displayName = {});
};
