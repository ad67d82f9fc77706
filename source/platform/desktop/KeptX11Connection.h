#pragma once

#include "platform/desktop/X11Connection.h"

#include <QByteArray>
#include <QMutex>

#include <functional>

// One connection to an X11 display, opened on first use and kept for the
// questions asked after it: a new connection costs the X server's whole
// connection setup, many times the cost of a question on an open one. A
// connection that broke (the server went away or restarted) is opened anew;
// another display name opens one to that display. Any thread: the questions
// are asked one at a time.
class KeptX11Connection
{
public:
    KeptX11Connection() = default;
    ~KeptX11Connection();
    KeptX11Connection(const KeptX11Connection&) = delete;
    KeptX11Connection& operator=(const KeptX11Connection&) = delete;

    // Runs `ask` on the connection to `displayName` (empty: $DISPLAY) and
    // answers what it answered; false without a display. When the connection
    // turns out broken after `ask`, it is opened anew and asked once more.
    bool ask(const QByteArray& displayName, const std::function<bool(const X11Connection&)>& ask);

private:
    void close();

    QMutex m_lock;
    X11Connection m_x11;
    QByteArray m_displayName;
};
