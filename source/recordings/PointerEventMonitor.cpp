/*
 * Opens an X connection of its own, selects raw button and motion events on the root window and
 * reads them on its own thread. The loop turns them into event types, asks the server where the
 * pointer is and posts the handler to the main thread. When a step of the setup fails, no thread
 * starts and the connection is closed.
 */
#include "recordings/PointerEventMonitor.h"

#include "platform/Dispatch.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <poll.h>

PointerEventMonitor::PointerEventMonitor(Handler handler, const QByteArray& display)
    : m_handler(std::move(handler))
{
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty())
        return;
    m_connection = xcb_connect(name.constData(), nullptr);
    // xcb_connect returns an object even on failure, and that object still has to be disconnected.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    // XInput2 wants the client to announce its version before it selects events. A missing reply
    // counts as no XInput2.
    auto* version = xcb_input_xi_query_version_reply(m_connection,
                                                     xcb_input_xi_query_version(m_connection, 2, 0), nullptr);
    const bool hasXI2 = version && version->major_version >= 2;
    std::free(version);
    if (!hasXI2) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // The request reads the mask words straight after the header, whose 1 is their count, so both
    // sit in one struct.
    struct
    {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
               XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
    xcb_flush(m_connection);
    // Started last, because run() reads m_connection and m_root without a lock.
    m_thread = std::thread([this] { run(); });
}

PointerEventMonitor::~PointerEventMonitor()
{
    // The thread must be joined before the connection it reads from is closed.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_connection)
        xcb_disconnect(m_connection);
}

void PointerEventMonitor::run()
{
    pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    int buttons = 0; // bit 0 left, 1 right, 2 other
    while (!m_stopping) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event) {
            if (xcb_connection_has_error(m_connection))
                return;
            // Reached when xcb's own queue is empty, as events already read off the socket would
            // not wake poll(). The 100 ms limit lets the loop notice m_stopping on a still
            // display.
            poll(&readable, 1, 100);
            continue;
        }
        int type = 0;
        // The top bit marks events sent by another client and is masked off.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
            const uint32_t detail = raw->detail;
            switch (generic->event_type) {
            case XCB_INPUT_RAW_BUTTON_PRESS:
                // X reports wheel steps as presses of buttons 4 to 7. The press stands for the
                // step, and its release is dropped below.
                if (detail >= 4 && detail <= 7)
                    type = ScrollWheel;
                else if (detail == 1) {
                    type = LeftMouseDown;
                    buttons |= 1;
                } else if (detail == 3) {
                    type = RightMouseDown;
                    buttons |= 2;
                } else {
                    type = OtherMouseDown;
                    buttons |= 4;
                }
                break;
            case XCB_INPUT_RAW_BUTTON_RELEASE:
                if (detail >= 4 && detail <= 7)
                    type = 0;
                else if (detail == 1) {
                    type = LeftMouseUp;
                    buttons &= ~1;
                } else if (detail == 3) {
                    type = RightMouseUp;
                    buttons &= ~2;
                } else {
                    type = OtherMouseUp;
                    buttons &= ~4;
                }
                break;
            case XCB_INPUT_RAW_MOTION:
                // Left wins over right, and right over other: with left and right held, `buttons`
                // is 3 and the motion is a left drag.
                type = (buttons & 1)   ? LeftMouseDragged
                       : (buttons & 2) ? RightMouseDragged
                       : (buttons & 4) ? OtherMouseDragged
                                       : MouseMoved;
                break;
            default:
                break;
            }
        }
        std::free(event);
        if (!type)
            continue;
        // The position is the one at the time of the query. If the query fails the handler still
        // runs, with NaN coordinates.
        QPointF location(qQNaN(), qQNaN());
        auto* pointer =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        if (pointer) {
            location = QPointF(pointer->root_x, pointer->root_y);
            std::free(pointer);
        }
        // A copy, so the posted call does not touch this object. It can run after the destructor,
        // so whatever the handler captures must allow for that.
        Handler handler = m_handler;
        Dispatch::onMainThread([handler, type, location] { handler(type, location); });
    }
}
