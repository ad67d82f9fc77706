#pragma once

#include "platform/SessionKind.h"

#include <Qt>

class QWidget;

// The status item's own window, where the desktop has no tray, stands at the
// top right where Kivra puts it. On X11 the window manager honours that. On a
// Wayland session it is an XWayland window, and the compositor places such
// windows itself (sway centres every floating one whatever the program asks,
// and gives it a minimum size), so the status item would sit in the middle,
// under the main window. There it bypasses the window manager, as menus do:
// the compositor shows it where and as large as asked, above its managed
// windows, so the main window, Settings or an alert never covers it.
//
// Only the status item: it needs no keyboard. Windows that take the keyboard
// stay the compositor's to place and to focus (sway hands an X11 window that
// bypasses it the focus it asks for only while another window of the same
// program holds it, so such a panel would lose it at once).
//
// Main thread, before the window is shown.
class SelfPlacedWindow
{
public:
    SelfPlacedWindow() = delete;

    // The flags the window takes on a session of that kind.
    static Qt::WindowFlags flags(Qt::WindowFlags flags, SessionKind::Kind session);
    // Sets the flags for this process's session.
    static void apply(QWidget* window);
};
