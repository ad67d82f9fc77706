/*
 * Reads and writes the skip-taskbar entry in a window's X11 state list, talking to the X server
 * over Qt's own xcb connection. Setting it rewrites the list with the entry added or removed, and
 * for a mapped window also sends a request to the root window. The helpers each wait for a server
 * reply and turn a failed one into an empty value.
 */
#include "platform/desktop/TaskbarEntry.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr quint32 kNetWmStateRemove = 0;
constexpr quint32 kNetWmStateAdd = 1;

xcb_connection_t* x11Connection()
{
    // Null on another platform plugin or before the application object exists; both callers then
    // stop.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the server create a name it does not know yet, so no atom comes back only when
    // the request fails.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::vector<xcb_atom_t> readStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmState)
{
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr);
    // A property that is not set comes back with format 0, which leaves the list empty.
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes and an atom takes four, so 8 bytes give two states.
        states.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return states;
}

bool isMapped(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(reply);
    return mapped;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

} // namespace

void TaskbarEntry::setSkipTaskbar(QWidget* window, bool skip)
{
    xcb_connection_t* connection = x11Connection();
    // winId() would create a native window for a widget that has none, so such a widget is turned
    // away first.
    if (!connection || !window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;

    // The property itself: what a window manager reads when it maps the
    // window, and the answer where no window manager runs.
    std::vector<xcb_atom_t> states = readStates(connection, id, netWmState);
    // Removing before adding keeps the entry single however often it is set, and leaves the
    // window's other states in place.
    std::erase(states, skipTaskbar);
    if (skip)
        states.push_back(skipTaskbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());

    // A window manager reads the property at mapping time and afterwards expects changes as a
    // message, so writing alone would not move a mapped window in or out of the taskbar.
    if (isMapped(connection, id)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = netWmState;
        event.data.data32[0] = skip ? kNetWmStateAdd : kNetWmStateRemove;
        event.data.data32[1] = skipTaskbar;
        event.data.data32[3] = 1; // from an application
        // Sent to the root window with the substructure masks, since that is where a window
        // manager listens for such requests.
        xcb_send_event(connection, 0, rootOf(connection, id),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    // xcb only queues requests without a reply; the flush sends them now rather than with some
    // later call.
    xcb_flush(connection);
}

bool TaskbarEntry::skipsTaskbar(const QWidget* window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window || !window->testAttribute(Qt::WA_WState_Created))
        return false;
    const xcb_atom_t netWmState = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    // The list is fetched anew each time, so changes made by the window manager are seen too.
    const std::vector<xcb_atom_t> states =
        readStates(connection, static_cast<xcb_window_t>(window->effectiveWinId()), netWmState);
    return std::find(states.begin(), states.end(), skipTaskbar) != states.end();
}
