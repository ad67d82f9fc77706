#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct xcb_connection_t;

// The window that the window manager keeps active, read and asked for
// through the freedesktop window-manager hints over a connection of its own:
// _NET_ACTIVE_WINDOW on the root window, and the client message of that name
// that asks for a window, sent as a pager would (source indication 2) with
// the X server's current time. Only a window manager that announces itself
// (_NET_SUPPORTING_WM_CHECK names a window that names itself back) is asked.
// Each call asks the X server afresh; use it from one thread at a time.
class ActiveWindow
{
public:
    // Connects to the display (empty: $DISPLAY).
    explicit ActiveWindow(const QByteArray& displayName = {});
    ~ActiveWindow();
    ActiveWindow(const ActiveWindow&) = delete;
    ActiveWindow& operator=(const ActiveWindow&) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    // Whether a window manager that follows the hints runs.
    bool hasWindowManager() const;
    // The active window; 0 when there is none, or no such window manager.
    quint32 current() const;
    // Asks the window manager to make the window active, once the X server
    // has handled what this application asked of it before (windows it has
    // just hidden are gone). False, with the reason in why and nothing sent,
    // without such a window manager or when the window is gone. The window
    // manager decides; this does not wait for it.
    bool activate(quint32 window, QString* why = nullptr) const;

private:
    struct Atoms;
    // The X server's time now (a property change on a window of ours); 0
    // when the server does not answer within the time limit.
    quint32 serverTime() const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    std::unique_ptr<Atoms> m_atoms;
};
