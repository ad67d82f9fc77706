#include "platform/desktop/ActiveWindow.h"

#include "platform/desktop/X11Connection.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>

namespace {

// How long the X server may take to report the property change that tells
// its time.
constexpr int kServerTimeLimitMs = 500;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> wrap(T* reply)
{
    return Reply<T>(reply, &std::free);
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    const auto reply = wrap(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The first window named by a WINDOW property; nothing when it has none.
std::optional<xcb_window_t> windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom)
{
    const auto reply = wrap(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < int(sizeof(quint32)))
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// Waits until the X server has handled what the application asked of it on
// its own connection (a window hidden just now is gone), so requests on ours
// come after those.
void syncApplicationConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

struct ActiveWindow::Atoms
{
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;
};

ActiveWindow::ActiveWindow(const QByteArray& displayName) : m_atoms(std::make_unique<Atoms>())
{
    const X11Connection display = X11Connection::open(displayName);
    m_connection = display.connection;
    m_root = display.root;
    if (!m_connection)
        return;
    m_atoms->activeWindow = internAtom(m_connection, "_NET_ACTIVE_WINDOW");
    m_atoms->supportingWmCheck = internAtom(m_connection, "_NET_SUPPORTING_WM_CHECK");
}

ActiveWindow::~ActiveWindow()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool ActiveWindow::hasWindowManager() const
{
    if (!m_connection)
        return false;
    // A window manager that died leaves the root's property behind; its
    // check window, gone with it, no longer names itself.
    const std::optional<xcb_window_t> check =
        windowProperty(m_connection, m_root, m_atoms->supportingWmCheck);
    if (!check || *check == XCB_NONE)
        return false;
    return windowProperty(m_connection, *check, m_atoms->supportingWmCheck) == check;
}

quint32 ActiveWindow::current() const
{
    if (!hasWindowManager())
        return 0;
    return windowProperty(m_connection, m_root, m_atoms->activeWindow).value_or(XCB_NONE);
}

bool ActiveWindow::activate(quint32 window, QString* why) const
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!m_connection)
        return fail(QStringLiteral("there is no X11 display"));
    if (window == XCB_NONE)
        return fail(QStringLiteral("no window was given"));
    if (!hasWindowManager())
        return fail(QStringLiteral("no window manager follows the window-manager hints"));
    const auto attributes = wrap(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    if (!attributes)
        return fail(QStringLiteral("the window 0x%1 no longer exists").arg(window, 0, 16));

    // A window of ours hidden just before hands the focus back to the window
    // manager; it must see that before this request, or it would give the
    // focus elsewhere after granting it.
    syncApplicationConnection();
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof(message));
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_atoms->activeWindow;
    message.data.data32[0] = 2; // source indication: a pager, on the user's behalf
    message.data.data32[1] = serverTime();
    message.data.data32[2] = XCB_NONE; // the requestor's own active window: none
    // Checked: the reply says the server has handled the request. A request
    // still on its way when the connection closes may be dropped with it.
    const xcb_void_cookie_t sent = xcb_send_event_checked(
        m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    if (xcb_generic_error_t* error = xcb_request_check(m_connection, sent)) {
        const int code = error->error_code;
        std::free(error);
        return fail(QStringLiteral("the X server refused the request (error %1)").arg(code));
    }
    if (xcb_connection_has_error(m_connection))
        return fail(QStringLiteral("the connection to the X server broke"));
    return true;
}

quint32 ActiveWindow::serverTime() const
{
    // The server stamps the notice of a property change with its time.
    const xcb_window_t probe = xcb_generate_id(m_connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, m_root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(m_connection);
    quint32 time = 0;
    QElapsedTimer clock;
    clock.start();
    while (!time && clock.elapsed() < kServerTimeLimitMs) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event) {
            if (xcb_connection_has_error(m_connection))
                break;
            pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&readable, 1, int(std::max<qint64>(0, kServerTimeLimitMs - clock.elapsed())));
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notice->window == probe)
                time = notice->time;
        }
        std::free(event);
    }
    xcb_destroy_window(m_connection, probe);
    xcb_flush(m_connection);
    return time;
}
