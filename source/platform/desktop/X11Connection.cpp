/*
 * Opens an X11 connection and finds the root window of the screen the display name selects.
 */
#include "platform/desktop/X11Connection.h"

#include <xcb/xcb.h>

X11Connection X11Connection::open(const QByteArray& displayName)
{
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // xcb_connect() does not return null on failure; even a failed connection has to be
    // disconnected to free it.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {};
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // For ":0.1" the number is 1, so one step is taken.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return {};
    }
    return {connection, screens.data->root, screenNumber};
}
