/*
 * Marks a window as belonging to all desktops in two steps: its properties are written directly,
 * then, if it is mapped, the same wishes go to the root window as client messages. The widget
 * overload only looks up the connection, root and window id and passes them to the other overload.
 * Reads wait for the X server's reply, while writes are queued until the flush at the end.
 * isOnAllDesktops reads the same two properties back.
 */
#include "platform/desktop/AllDesktops.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE comes
    // back only when the request failed.
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads a property of 32-bit items, at most 1024 of them. The result is empty when the request
// fails or the property is absent or has another type or format.
std::vector<quint32> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                               xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024),
                               nullptr),
        &std::free);
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values. They are copied out before the reply that
    // owns them is freed.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

bool isMapped(xcb_connection_t* connection, xcb_window_t window)
{
    const Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    // A window that is mapped under an unmapped parent counts as mapped; one whose attributes
    // cannot be read does not.
    return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

// A request to the window manager about one of its clients (EWMH).
void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const std::array<quint32, 5>& data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data.data(), sizeof(event.data.data32));
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void AllDesktops::apply(QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen plugin answers the interface without a connection.
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    apply(connection, screen ? screen->root : 0, quint32(window->winId()));
}

void AllDesktops::apply(xcb_connection_t* connection, quint32 root, quint32 window)
{
    if (!connection || !window)
        return;
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    const quint32 all = AllDesktopsNumber;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    // Replacing the property overwrites the whole list, so the present states are read first and
    // written back with sticky appended: two states become three. If sticky is already there,
    // nothing is written.
    std::vector<quint32> states = cardinals(connection, window, state, XCB_ATOM_ATOM);
    if (std::find(states.begin(), states.end(), sticky) == states.end()) {
        states.push_back(sticky);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                            uint32_t(states.size()), states.data());
    }
    // With a root of 0 the properties are still written, but no message is sent.
    if (root && isMapped(connection, window)) {
        constexpr quint32 add = 1;
        constexpr quint32 sourceApplication = 1;
        sendToRoot(connection, root, window, desktop, {all, sourceApplication, 0, 0, 0});
        // The layout differs from the desktop message: action, first state, second state (0 for
        // none), then the source in the fourth place instead of the second.
        sendToRoot(connection, root, window, state, {add, sticky, 0, sourceApplication, 0});
    }
    // Property changes and events wait in xcb's output buffer, so without this they could stay
    // unsent.
    xcb_flush(connection);
}

bool AllDesktops::isOnAllDesktops(xcb_connection_t* connection, quint32 window)
{
    const std::vector<quint32> desktop =
        cardinals(connection, window, atom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    const std::vector<quint32> states =
        cardinals(connection, window, atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    // Both marks must be present; a missing desktop property gives an empty list and so false.
    return desktop.size() == 1 && desktop.front() == AllDesktopsNumber &&
           std::find(states.begin(), states.end(), sticky) != states.end();
}
