#include "recordings/RootBackground.h"

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply> Owned<Reply> own(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

quint32 internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : 0;
}

// Whether a compositing manager came or went is asked again after this many frames.
constexpr int kCompositorLookFrames = 15;

} // namespace

RootBackground::RootBackground(xcb_connection_t* connection, quint32 root, int screenNumber, int screenWidth,
                               quint8 depth, quint32 visual, quint32 format, const QRect& area)
    : m_connection(connection), m_root(root), m_screenWidth(screenWidth), m_depth(depth), m_format(format),
      m_area(area)
{
    m_compositorAtom = internAtom(connection, "_NET_WM_CM_S" + QByteArray::number(screenNumber));
    m_pixmapAtoms[0] = internAtom(connection, "_XROOTPMAP_ID");
    m_pixmapAtoms[1] = internAtom(connection, "ESETROOT_PMAP_ID");
    createWindow(depth, visual);
}

RootBackground::~RootBackground()
{
    if (xcb_connection_has_error(m_connection))
        return;
    forgetDesktopPicture();
    if (m_windowPicture)
        xcb_render_free_picture(m_connection, m_windowPicture);
    if (m_window)
        xcb_destroy_window(m_connection, m_window);
}

void RootBackground::createWindow(quint8 depth, quint32 visual)
{
    xcb_connection_t* c = m_connection;
    // Left of the screen by its width: a tile as wide as the screen, or of a
    // width that divides it, lies in it as it lies in the area.
    const int x = m_area.x() - m_screenWidth;
    if (x + m_area.width() > 0)
        return;
    m_window = xcb_generate_id(c);
    const quint32 values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    const xcb_void_cookie_t made = xcb_create_window_checked(
        c, depth, m_window, m_root, qint16(x), qint16(m_area.y()), quint16(m_area.width()),
        quint16(m_area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
        XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    if (auto error = own(xcb_request_check(c, made))) {
        m_window = 0;
        return;
    }
    // Below every other window; it is never on the screen anyway.
    const quint32 below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_map_window(c, m_window);
    // Black where the root has no background (its clearing then paints nothing).
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const quint32 black = 0;
    xcb_create_gc(c, gc, m_window, XCB_GC_FOREGROUND, &black);
    const xcb_rectangle_t whole{0, 0, quint16(m_area.width()), quint16(m_area.height())};
    xcb_poly_fill_rectangle(c, m_window, gc, 1, &whole);
    xcb_free_gc(c, gc);
    m_windowPicture = xcb_generate_id(c);
    xcb_render_create_picture(c, m_windowPicture, m_window, m_format, 0, nullptr);
}

void RootBackground::lookForCompositor()
{
    if (m_frame++ % kCompositorLookFrames != 0 || !m_compositorAtom)
        return;
    auto owner = own(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_compositorAtom), nullptr));
    m_compositorRuns = owner && owner->owner != XCB_NONE;
}

void RootBackground::forgetDesktopPicture()
{
    if (m_pixmapPicture)
        xcb_render_free_picture(m_connection, m_pixmapPicture);
    m_pixmapPicture = 0;
    m_pixmap = 0;
}

quint32 RootBackground::desktopPicture()
{
    xcb_connection_t* c = m_connection;
    xcb_get_property_cookie_t cookies[2];
    for (int i = 0; i < 2; ++i)
        cookies[i] = xcb_get_property(c, 0, m_root, m_pixmapAtoms[i], XCB_ATOM_PIXMAP, 0, 1);
    quint32 pixmap = 0;
    for (const xcb_get_property_cookie_t& cookie : cookies) {
        auto reply = own(xcb_get_property_reply(c, cookie, nullptr));
        if (!pixmap && reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
            pixmap = *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    }
    if (pixmap != m_pixmap) {
        forgetDesktopPicture();
        // A pixmap named but gone, or of another depth, is not drawn.
        auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
        if (pixmap && geometry && geometry->depth == m_depth) {
            m_pixmap = pixmap;
            m_pixmapPicture = xcb_generate_id(c);
            const quint32 repeat = XCB_RENDER_REPEAT_NORMAL;
            xcb_render_create_picture(c, m_pixmapPicture, pixmap, m_format, XCB_RENDER_CP_REPEAT, &repeat);
        }
    }
    return m_pixmapPicture;
}

void RootBackground::paint(quint32 target)
{
    xcb_connection_t* c = m_connection;
    const quint16 width = quint16(m_area.width());
    const quint16 height = quint16(m_area.height());
    const xcb_rectangle_t whole{0, 0, width, height};
    xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, target, xcb_render_color_t{0, 0, 0, 0xffff}, 1,
                               &whole);
    lookForCompositor();
    if (m_compositorRuns) {
        if (const quint32 picture = desktopPicture()) {
            xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, picture, XCB_NONE, target, qint16(m_area.x()),
                                 qint16(m_area.y()), 0, 0, 0, 0, width, height);
            return;
        }
    }
    if (!m_window)
        return;
    // Painted afresh each frame: a new background shows at once.
    xcb_clear_area(c, 0, m_window, 0, 0, 0, 0);
    xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, m_windowPicture, XCB_NONE, target, 0, 0, 0, 0, 0, 0,
                         width, height);
}
