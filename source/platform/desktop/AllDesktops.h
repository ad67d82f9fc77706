#pragma once

#include <QtGlobal>

class QWidget;

// Puts a top-level window on every virtual desktop of the X11 display (EWMH
// "_NET_WM_DESKTOP" 0xFFFFFFFF): the window property for the server and for a
// window manager that reads it at mapping, and the request to the root window
// for one that manages the window already. Main thread; nothing happens
// without an X11 connection (another platform plugin) or without a window.
class AllDesktops
{
public:
    static constexpr quint32 AllDesktopsIndex = 0xFFFFFFFF;

    static void show(QWidget* window);
};
