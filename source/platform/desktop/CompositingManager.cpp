/*
 * Finds out whether a selection named after the display's screen has an owner, over a connection
 * opened and closed within the call.
 */
#include "platform/desktop/CompositingManager.h"

#include "platform/desktop/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

bool CompositingManager::isRunning(const QByteArray& displayName)
{
    const X11Connection display = X11Connection::open(displayName);
    if (!display.connection)
        return false;
    // Declared before the replies, so the connection is closed last, on every return path.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(display.connection,
                                                                                  &xcb_disconnect);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(display.screenNumber);
    // xcb allocates replies with malloc, hence free() as the deleter. For screen 0 the name is
    // "_NET_WM_CM_S0"; the 0 argument creates the atom if it does not exist yet.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection.get(),
                              xcb_intern_atom(connection.get(), 0, uint16_t(name.size()), name.constData()),
                              nullptr),
        &std::free);
    if (!atom)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection.get(), xcb_get_selection_owner(connection.get(), atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}
