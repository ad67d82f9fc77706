#pragma once

#include <QProcessEnvironment>
#include <QString>

// The kind of desktop session Kivra runs in, decided once from the
// environment: a Wayland session when WAYLAND_DISPLAY is set or
// XDG_SESSION_TYPE is "wayland", otherwise X11.
//
// Kivra is an X11 client on both: on a Wayland session it runs through
// XWayland, whose X server sees only X11 windows, so what must see the whole
// desktop (screen pixels, global shortcuts) goes through the desktop portals
// there instead of the X server.
class SessionKind
{
public:
    enum Kind
    {
        X11,
        Wayland,
    };

    SessionKind() = delete;

    // The kind of this process's session (read from the environment on the
    // first call and kept).
    static Kind current();
    static bool isWayland() { return current() == Wayland; }
    // What the environment given says.
    static Kind detect(const QProcessEnvironment& environment);
    // "X11" or "Wayland".
    static QString name(Kind kind);

    // On a Wayland session, makes Qt use its X11 (xcb) platform unless the
    // user chose one (QT_QPA_PLATFORM set): Kivra's windows, overlays, tray
    // icon and clipboard are X11 windows there too, through XWayland. To be
    // called before the application object is made; children started later
    // inherit the choice.
    static void preferX11Platform();
};
