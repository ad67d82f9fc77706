/*
 * Moves the X pointer, reads its position and turns its wheel through short-lived connections.
 * Each method opens its own connection, does its work, waits for the server's answer and
 * disconnects, so nothing is kept between calls. Notches go to the window under the pointer, so a
 * caller that wants a certain window scrolled has to warp the pointer there first.
 */
#include "capture/ScrollManagerWheel.h"

#include "platform/desktop/X11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace {
constexpr quint8 WheelDownButton = 5;

bool hasXTest(xcb_connection_t* connection)
{
    // The extension data belongs to the connection: it must not be freed here, and has to be read
    // before xcb_disconnect().
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension && extension->present;
}
} // namespace

bool ScrollManagerWheel::isAvailable(const QByteArray& display)
{
    const X11Connection x = X11Connection::open(display);
    if (!x.connection)
        return false;
    const bool present = hasXTest(x.connection);
    xcb_disconnect(x.connection);
    return present;
}

bool ScrollManagerWheel::postScrollWheelNotches(int notches) const
{
    const X11Connection x = X11Connection::open(QByteArray());
    if (!x.connection)
        return false;
    bool sent = hasXTest(x.connection);
    // X reports one wheel notch as a press and a release, so 3 notches make 6 requests. Zero or a
    // negative count sends nothing and returns whether XTEST is there. The first refused event
    // ends both loops.
    for (int i = 0; sent && i < notches; ++i) {
        for (const quint8 type : {quint8(XCB_BUTTON_PRESS), quint8(XCB_BUTTON_RELEASE)}) {
            const xcb_void_cookie_t cookie = xcb_test_fake_input_checked(x.connection, type, WheelDownButton,
                                                                         XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            if (xcb_generic_error_t* error = xcb_request_check(x.connection, cookie)) {
                std::free(error);
                sent = false;
                break;
            }
        }
    }
    xcb_disconnect(x.connection);
    return sent;
}

bool ScrollManagerWheel::warpPointer(const QPoint& global)
{
    const X11Connection x = X11Connection::open(QByteArray());
    if (!x.connection)
        return false;
    // With no source window and the root as destination, the coordinates are absolute; the
    // protocol carries them as signed 16-bit values.
    const xcb_void_cookie_t cookie = xcb_warp_pointer_checked(x.connection, XCB_NONE, x.root, 0, 0, 0, 0,
                                                              int16_t(global.x()), int16_t(global.y()));
    xcb_generic_error_t* error = xcb_request_check(x.connection, cookie);
    const bool moved = !error;
    std::free(error);
    xcb_disconnect(x.connection);
    return moved;
}

std::optional<QPoint> ScrollManagerWheel::pointerPosition()
{
    const X11Connection x = X11Connection::open(QByteArray());
    if (!x.connection)
        return std::nullopt;
    std::optional<QPoint> position;
    if (xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(x.connection, xcb_query_pointer(x.connection, x.root), nullptr)) {
        position = QPoint(reply->root_x, reply->root_y);
        std::free(reply);
    }
    xcb_disconnect(x.connection);
    return position;
}
