#pragma once

#include <QtGlobal>

#include <vector>

class QWidget;
struct xcb_connection_t;

// Puts a top-level window on every virtual desktop of an X11 window manager:
// _NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY among its states. The
// other states the window holds are kept. For a window not mapped yet the
// properties are written for the window manager to read when it maps it; for
// a mapped one the window manager is also asked through the root window, as
// it owns the properties then.
//
// Main thread. Without X11 (another platform plugin) nothing happens.
class AllDesktops
{
public:
    static constexpr quint32 AllDesktopsNumber = 0xFFFFFFFF;

    // Creates the native window when needed.
    static void apply(QWidget* window);
    static void apply(xcb_connection_t* connection, quint32 root, quint32 window);

    // Whether the window's properties say so (for checks and tests).
    static bool isOnAllDesktops(xcb_connection_t* connection, quint32 window);
};
