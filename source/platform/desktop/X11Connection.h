#pragma once

#include <QByteArray>

struct xcb_connection_t;

// A connection of our own to an X11 display, with the root window of its
// screen. The caller owns the connection and ends it with xcb_disconnect().
struct X11Connection
{
    xcb_connection_t* connection = nullptr;
    quint32 root = 0;
    // The number of that screen on the display (the n of ":0.n").
    int screenNumber = 0;

    // Connects to the display (empty: $DISPLAY). A null connection when there
    // is no display or it has no such screen; nothing is left open then.
    static X11Connection open(const QByteArray& displayName);
};
