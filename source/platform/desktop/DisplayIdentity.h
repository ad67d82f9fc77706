#pragma once

#include <QString>
#include <QtGlobal>

class QScreen;
struct xcb_connection_t;

// A number that names one display for as long as it stays connected: the
// RandR output of the X11 screen when the X server gives one under the
// screen's name, else a stable non-zero number made from that name (the same
// name always gives the same number, in every process).
//
// Main thread.
class DisplayIdentity
{
public:
    static quint32 displayID(const QScreen* screen);
    // The RandR output called name on the display, 0 when there is none.
    static quint32 randrOutput(xcb_connection_t* connection, quint32 root, const QString& name);
    // The number made from the name alone; never 0.
    static quint32 idFromName(const QString& name);
};
