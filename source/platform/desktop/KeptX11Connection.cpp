/*
 * Lends one X11 connection to the callers' questions, under a lock held for the whole question.
 * ask() drops a connection known to be broken or meant for another display, opens one if needed,
 * and looks for an error after the answer.
 */
#include "platform/desktop/KeptX11Connection.h"

#include <xcb/xcb.h>

KeptX11Connection::~KeptX11Connection()
{
    close();
}

// Takes no lock: ask() calls it with m_lock held, and QMutex does not lock twice in one thread.
void KeptX11Connection::close()
{
    if (m_x11.connection)
        xcb_disconnect(m_x11.connection);
    m_x11 = {};
}

bool KeptX11Connection::ask(const QByteArray& displayName,
                            const std::function<bool(const X11Connection&)>& ask)
{
    const QMutexLocker locker(&m_lock);
    if (m_x11.connection && (displayName != m_displayName || xcb_connection_has_error(m_x11.connection)))
        close();
    // A connection kept from before may have broken since; a fresh one is
    // asked only once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool kept = m_x11.connection != nullptr;
        if (!kept) {
            m_x11 = X11Connection::open(displayName);
            m_displayName = displayName;
            if (!m_x11.connection)
                return false;
        }
        const bool answer = ask(m_x11);
        if (!xcb_connection_has_error(m_x11.connection))
            return answer;
        close();
        if (!kept)
            return false;
    }
    return false;
}
