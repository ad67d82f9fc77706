/*
 * Lists the windows visible on an X11 display and finds the one under a point. The constructor
 * opens the connection and looks up the atoms once. A query then takes the stacking order, walks
 * it from the top down and has each window described by fresh requests to the server; windows that
 * are gone, hidden or desktop backgrounds drop out at that step. The point lookups run the whole
 * listing and take the first hit, so no window data is kept between calls.
 */
#include "platform/desktop/WindowList.h"

#include "platform/desktop/X11Connection.h"

#include <QFile>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace {

// xcb hands out replies allocated with malloc and leaves freeing them to the caller, hence free as
// the deleter.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> wrap(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// The 0 asks the server to create the atom if the name is new to it. A failed request gives
// XCB_ATOM_NONE, which property() takes as a missing property.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    const auto reply = wrap(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The raw value of a property; nothing when the window does not have it.
std::optional<QByteArray> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom,
                                   xcb_atom_t type, int* format = nullptr)
{
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    // The length counts 32-bit units, so 1 << 16 reads at most 256 KiB of the value.
    const auto cookie = xcb_get_property(connection, 0, window, atom, type, 0, 1 << 16);
    const auto reply = wrap(xcb_get_property_reply(connection, cookie, nullptr));
    // A window without the property still gets a reply, with type None. If the property exists
    // with another type than the one asked for, the reply names that type and carries no bytes, so
    // the result is an empty array rather than nothing.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    if (format)
        *format = reply->format;
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

// Reads a format-32 value as packed 32-bit words, which serves window and atom lists alike. Bytes
// short of a whole word are ignored: 10 bytes give 2 ids.
QList<quint32> windowIds(const QByteArray& value)
{
    QList<quint32> ids;
    const auto* words = reinterpret_cast<const quint32*>(value.constData());
    for (qsizetype i = 0; i < value.size() / qsizetype(sizeof(quint32)); ++i)
        ids.append(words[i]);
    return ids;
}

// Takes the kernel's short name of the process, which ends in a newline, hence the trimming. Empty
// when the pid is unknown or the process has ended.
QString processName(qint64 pid)
{
    if (pid <= 0)
        return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

} // namespace

// Atom numbers are handed out by the running X server, so they are looked up for each connection
// and not fixed in the code.
struct WindowList::Atoms
{
    xcb_atom_t clientListStacking = XCB_ATOM_NONE;
    xcb_atom_t wmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t typeDesktop = XCB_ATOM_NONE;
    xcb_atom_t typeDock = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t stateHidden = XCB_ATOM_NONE;
};

WindowList::WindowList(const QByteArray& displayName)
{
    const X11Connection display = X11Connection::open(displayName);
    // On failure m_connection stays null and m_atoms is not created; isConnected() and
    // onScreenWindows() go by the null connection.
    if (!display.connection)
        return;
    xcb_connection_t* connection = display.connection;
    m_connection = connection;
    m_root = display.root;
    m_atoms = std::make_unique<Atoms>();
    m_atoms->clientListStacking = internAtom(connection, "_NET_CLIENT_LIST_STACKING");
    m_atoms->wmName = internAtom(connection, "_NET_WM_NAME");
    m_atoms->utf8String = internAtom(connection, "UTF8_STRING");
    m_atoms->wmPid = internAtom(connection, "_NET_WM_PID");
    m_atoms->windowType = internAtom(connection, "_NET_WM_WINDOW_TYPE");
    m_atoms->typeDesktop = internAtom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
    m_atoms->typeDock = internAtom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    m_atoms->wmState = internAtom(connection, "_NET_WM_STATE");
    m_atoms->stateHidden = internAtom(connection, "_NET_WM_STATE_HIDDEN");
}

WindowList::~WindowList()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// Needs an open connection, because m_atoms is null without one; onScreenWindows() checks that
// before it calls.
QList<quint32> WindowList::stackingOrder() const
{
    // Both sources list bottom to top.
    if (const auto stacking = property(m_connection, m_root, m_atoms->clientListStacking, XCB_ATOM_WINDOW))
        return windowIds(*stacking);
    QList<quint32> children;
    // The root's children include unmapped windows as well; describe() drops those later.
    const auto tree = wrap(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return children;
    const xcb_window_t* ids = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        children.append(ids[i]);
    return children;
}

// Gives nothing for a window that does not belong in the list: one that has gone, is not viewable,
// takes input only, is a desktop background or carries the hidden state.
std::optional<WindowList::Window> WindowList::describe(quint32 id) const
{
    // Ask for everything at once, then collect the answers.
    const auto attributesCookie = xcb_get_window_attributes(m_connection, id);
    const auto geometryCookie = xcb_get_geometry(m_connection, id);
    // The geometry's own position is relative to the parent, which may be a window manager's
    // frame. Translating the window's (0, 0) to the root gives its place on the display.
    const auto translateCookie = xcb_translate_coordinates(m_connection, id, m_root, 0, 0);
    const auto attributes = wrap(xcb_get_window_attributes_reply(m_connection, attributesCookie, nullptr));
    const auto geometry = wrap(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    const auto origin = wrap(xcb_translate_coordinates_reply(m_connection, translateCookie, nullptr));
    // A window can be destroyed between the listing and these requests; its replies are null then.
    if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        return std::nullopt;

    Window window;
    window.id = id;
    window.bounds = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);

    // The property may list several types in order of preference, so the whole list is searched
    // and not just its first entry.
    if (const auto types = property(m_connection, id, m_atoms->windowType, XCB_ATOM_ATOM)) {
        const QList<quint32> kinds = windowIds(*types);
        if (kinds.contains(m_atoms->typeDesktop))
            return std::nullopt;
        if (kinds.contains(m_atoms->typeDock))
            window.layer = DockLayer;
    }
    if (const auto states = property(m_connection, id, m_atoms->wmState, XCB_ATOM_ATOM)) {
        if (windowIds(*states).contains(m_atoms->stateHidden))
            return std::nullopt;
    }
    // Override-redirect windows, such as menus and tooltips, bypass the window manager. This comes
    // after the type check, so a dock that is also override-redirect ends up on PopupLayer (101)
    // and not on DockLayer (20).
    if (attributes->override_redirect)
        window.layer = PopupLayer;

    // The older WM_NAME is asked for only when _NET_WM_NAME is missing; its STRING type means
    // Latin-1 text.
    if (const auto name = property(m_connection, id, m_atoms->wmName, m_atoms->utf8String)) {
        window.name = QString::fromUtf8(*name);
        window.hasName = true;
    } else if (const auto legacy = property(m_connection, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)) {
        window.name = QString::fromLatin1(*legacy);
        window.hasName = true;
    }
    int format = 0;
    // The bytes are read as a number only if they are 32-bit items and hold a whole one; otherwise
    // pid stays 0.
    if (const auto pid = property(m_connection, id, m_atoms->wmPid, XCB_ATOM_CARDINAL, &format);
        pid && format == 32 && pid->size() >= 4)
        window.pid = *reinterpret_cast<const quint32*>(pid->constData());
    // WM_CLASS is "instance\0class\0".
    if (const auto wmClass = property(m_connection, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
        // For "xterm\0XTerm\0" the split gives "xterm", "XTerm" and an empty tail, so part 1 is
        // the class.
        const QList<QByteArray> parts = wmClass->split('\0');
        if (parts.size() >= 2 && !parts.at(1).isEmpty())
            window.ownerName = QString::fromLocal8Bit(parts.at(1));
    }
    if (window.ownerName.isEmpty())
        window.ownerName = processName(window.pid);
    return window;
}

QList<WindowList::Window> WindowList::onScreenWindows() const
{
    QList<Window> windows;
    if (!m_connection)
        return windows;
    const QList<quint32> order = stackingOrder();
    // windowAt() returns the first match, so it depends on this reversal to find the frontmost
    // window.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        if (auto window = describe(*it))
            windows.append(*window);
    }
    return windows;
}

std::optional<WindowList::Window> WindowList::windowAt(const QPoint& point) const
{
    for (const Window& window : onScreenWindows()) {
        if (window.bounds.contains(point))
            return window;
    }
    return std::nullopt;
}

QString WindowList::titleAt(const QPoint& point) const
{
    // A window without a name and a point without a window both give an empty text.
    const auto window = windowAt(point);
    return window ? window->name : QString();
}
