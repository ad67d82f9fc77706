/*
 * Paints the desktop behind a composed frame's windows, choosing its source anew for each frame.
 * Without a compositing manager it clears a window of its own, which the X server fills with the
 * root's background, and copies that. With one it copies the pixmap the root names or, failing
 * that, gathers the uncovered parts of the screen in a kept pixmap. Some X resources are made in
 * the constructor, others on first need, and the destructor frees them over the same connection,
 * which must therefore outlive the object.
 */
#include "recordings/RootBackground.h"

#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

namespace {

// XCB hands over replies and errors as malloc'ed memory that the caller must free. This owner does
// so on every way out, and a null reply needs no special care, since unique_ptr doesn't call its
// deleter on null.
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply> Owned<Reply> own(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

quint32 internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    // The 0 asks the server to create the atom if it doesn't exist yet, so a result of 0 means
    // that the request itself failed.
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : 0;
}

// Whether a compositing manager came or went is asked again after this many frames.
constexpr int kCompositorLookFrames = 15;

} // namespace

RootBackground::RootBackground(xcb_connection_t* connection, quint32 root, int screenNumber, int screenWidth,
                               quint8 depth, quint32 visual, quint32 format, quint32 alphaFormat,
                               const QRect& area)
    : m_connection(connection), m_root(root), m_screenWidth(screenWidth), m_depth(depth), m_format(format),
      m_area(area), m_alphaFormat(alphaFormat)
{
    // A compositing manager owns the selection named after its screen, so screen 0 is looked up as
    // _NET_WM_CM_S0.
    m_compositorAtom = internAtom(connection, "_NET_WM_CM_S" + QByteArray::number(screenNumber));
    m_pixmapAtoms[0] = internAtom(connection, "_XROOTPMAP_ID");
    m_pixmapAtoms[1] = internAtom(connection, "ESETROOT_PMAP_ID");
    createWindow(depth, visual);
}

RootBackground::~RootBackground()
{
    // A broken connection carries no more requests, and by default the server frees a client's
    // resources when its connection closes.
    if (xcb_connection_has_error(m_connection))
        return;
    forgetDesktopPicture();
    for (const quint32 picture : {m_clearPicture, m_drawnPicture})
        if (picture)
            xcb_render_free_picture(m_connection, picture);
    for (const quint32 pixmap : {m_clear, m_drawn})
        if (pixmap)
            xcb_free_pixmap(m_connection, pixmap);
    if (m_keptPicture)
        xcb_render_free_picture(m_connection, m_keptPicture);
    if (m_kept)
        xcb_free_pixmap(m_connection, m_kept);
    if (m_screenPicture)
        xcb_render_free_picture(m_connection, m_screenPicture);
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
    // The window must end left of the screen's edge. On a screen 1920 wide, an area at x 1000 and
    // 800 wide is placed at -920 and ends at -120. An area reaching past the screen's right edge
    // would come into view here, so it gets no window and paint() leaves it black.
    if (x + m_area.width() > 0)
        return;
    m_window = xcb_generate_id(c);
    // The values must stand in the order of their mask bits, lowest first. ParentRelative has the
    // server tile the root's background as seen from the root's origin, and override-redirect
    // keeps a window manager from placing or framing the window.
    const quint32 values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    const xcb_void_cookie_t made = xcb_create_window_checked(
        c, depth, m_window, m_root, qint16(x), qint16(m_area.y()), quint16(m_area.width()),
        quint16(m_area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
        XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    // Waits for the server's verdict, because ParentRelative is refused when the depth differs
    // from the root's. With m_window back at 0, paint() and the destructor pass over the window.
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
    // Looks on frames 0, 15, 30 and so on. In between m_compositorRuns keeps its last answer,
    // which spares a round trip on every frame.
    if (m_frame++ % kCompositorLookFrames != 0 || !m_compositorAtom)
        return;
    auto owner = own(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_compositorAtom), nullptr));
    m_compositorRuns = owner && owner->owner != XCB_NONE;
}

void RootBackground::forgetDesktopPicture()
{
    // Frees only the picture: the pixmap was not made here and belongs to whoever set the
    // wallpaper.
    if (m_pixmapPicture)
        xcb_render_free_picture(m_connection, m_pixmapPicture);
    m_pixmapPicture = 0;
    m_pixmap = 0;
}

quint32 RootBackground::desktopPicture()
{
    xcb_connection_t* c = m_connection;
    // Both requests go out before either reply is awaited, so the two properties cost one wait for
    // the server.
    xcb_get_property_cookie_t cookies[2];
    for (int i = 0; i < 2; ++i)
        cookies[i] = xcb_get_property(c, 0, m_root, m_pixmapAtoms[i], XCB_ATOM_PIXMAP, 0, 1);
    quint32 pixmap = 0;
    // Both replies are fetched even when the first already names a pixmap, as an unread one would
    // stay queued on the connection. The first usable value wins, so _XROOTPMAP_ID goes before
    // ESETROOT_PMAP_ID.
    for (const xcb_get_property_cookie_t& cookie : cookies) {
        auto reply = own(xcb_get_property_reply(c, cookie, nullptr));
        if (!pixmap && reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
            pixmap = *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    }
    // The picture is remade only when the named ID changes. A refused pixmap leaves m_pixmap at 0,
    // so it is tried again on the next call.
    if (pixmap != m_pixmap) {
        forgetDesktopPicture();
        // A pixmap named but gone, or of another depth, is not drawn.
        auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
        if (pixmap && geometry && geometry->depth == m_depth) {
            m_pixmap = pixmap;
            m_pixmapPicture = xcb_generate_id(c);
            // Repeating tiles a pixmap smaller than the screen, so an area beyond its edge is
            // still filled.
            const quint32 repeat = XCB_RENDER_REPEAT_NORMAL;
            xcb_render_create_picture(c, m_pixmapPicture, pixmap, m_format, XCB_RENDER_CP_REPEAT, &repeat);
        }
    }
    return m_pixmapPicture;
}

void RootBackground::paintFromScreen(quint32 target, const QList<Window>& covered)
{
    xcb_connection_t* c = m_connection;
    const quint16 width = quint16(m_area.width());
    const quint16 height = quint16(m_area.height());
    const xcb_rectangle_t whole{0, 0, width, height};
    // Made once and then built up over the frames. The black fill is needed because a new pixmap's
    // contents are undefined, and places not yet seen uncovered are shown from it.
    if (!m_kept) {
        m_kept = xcb_generate_id(c);
        xcb_create_pixmap(c, m_depth, m_kept, m_root, width, height);
        m_keptPicture = xcb_generate_id(c);
        xcb_render_create_picture(c, m_keptPicture, m_kept, m_format, 0, nullptr);
        xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, m_keptPicture,
                                   xcb_render_color_t{0, 0, 0, 0xffff}, 1, &whole);
        m_screenPicture = xcb_generate_id(c);
        // By default a window's picture is clipped by its child windows; this mode takes in what
        // they show as well.
        const quint32 mode = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
        xcb_render_create_picture(c, m_screenPicture, m_root, m_format, XCB_RENDER_CP_SUBWINDOW_MODE, &mode);
        if (m_alphaFormat) {
            for (auto [pixmap, picture] :
                 {std::pair{&m_clear, &m_clearPicture}, {&m_drawn, &m_drawnPicture}}) {
                *pixmap = xcb_generate_id(c);
                xcb_create_pixmap(c, 8, *pixmap, m_root, width, height);
                *picture = xcb_generate_id(c);
                xcb_render_create_picture(c, *picture, *pixmap, m_alphaFormat, 0, nullptr);
            }
        }
    }
    // Where no opaque window lies: the area less each one's shape (our
    // see-through windows count as opaque without an alpha format).
    const xcb_xfixes_region_t open = xcb_generate_id(c);
    xcb_xfixes_create_region(c, open, 1, &whole);
    const xcb_xfixes_region_t shape = xcb_generate_id(c);
    for (const Window& window : covered) {
        if (window.seeThroughPicture && m_clearPicture)
            continue;
        // The shape comes relative to the window's own origin and is moved to the area's: a window
        // at (500, 300) over an area at (400, 100) shifts by (100, 200). The region is destroyed
        // after each window, so one ID serves the whole loop.
        xcb_xfixes_create_region_from_window(c, shape, window.id, XCB_SHAPE_SK_BOUNDING);
        xcb_xfixes_translate_region(c, shape, qint16(window.position.x() - m_area.x()),
                                    qint16(window.position.y() - m_area.y()));
        xcb_xfixes_subtract_region(c, open, shape, open);
        xcb_xfixes_destroy_region(c, shape);
    }
    // Where our see-through windows draw nothing, the screen shows the
    // desktop: there the kept background takes the screen. Their alpha is
    // summed, then doubled until any trace of drawing is whole (a shadow's
    // faint edge included), and turned about.
    quint32 mask = XCB_NONE;
    const auto any = [](const QList<Window>& windows) {
        return std::any_of(windows.begin(), windows.end(),
                           [](const Window& window) { return window.seeThroughPicture != 0; });
    };
    if (m_clearPicture && any(covered)) {
        const auto fill = [&](quint32 picture, quint16 alpha) {
            xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, picture, xcb_render_color_t{0, 0, 0, alpha},
                                       1, &whole);
        };
        const auto draw = [&](quint8 op, quint32 from, quint32 to, qint16 x, qint16 y) {
            xcb_render_composite(c, op, from, XCB_NONE, to, 0, 0, 0, 0, x, y, width, height);
        };
        fill(m_drawnPicture, 0);
        for (const Window& window : covered)
            if (window.seeThroughPicture)
                draw(XCB_RENDER_PICT_OP_ADD, window.seeThroughPicture, m_drawnPicture,
                     qint16(window.position.x() - m_area.x()), qint16(window.position.y() - m_area.y()));
        // Add stops at full alpha, so eight doublings suffice for 8 bits: the faintest alpha, 1,
        // reaches 128 after seven and 255 with the eighth. Until then m_clear is only a scratch
        // copy, so that no request reads and writes the same picture.
        for (int doubling = 0; doubling < 8; ++doubling) {
            draw(XCB_RENDER_PICT_OP_SRC, m_drawnPicture, m_clearPicture, 0, 0);
            draw(XCB_RENDER_PICT_OP_ADD, m_clearPicture, m_drawnPicture, 0, 0);
        }
        // OutReverse keeps the target in proportion to the source's missing alpha: starting from
        // full, a drawn place falls to 0 and an untouched one stays whole.
        fill(m_clearPicture, 0xffff);
        draw(XCB_RENDER_PICT_OP_OUT_REVERSE, m_drawnPicture, m_clearPicture, 0, 0);
        mask = m_clearPicture;
    }
    // The clip confines the write to the open region and a mask of 0 leaves a pixel alone, so
    // covered places keep what earlier frames put there.
    xcb_xfixes_set_picture_clip_region(c, m_keptPicture, open, 0, 0);
    xcb_render_composite(c, XCB_RENDER_PICT_OP_OVER, m_screenPicture, mask, m_keptPicture, qint16(m_area.x()),
                         qint16(m_area.y()), 0, 0, 0, 0, width, height);
    // A clip stays on the picture from one request to the next, so it is lifted before the whole
    // kept background, older parts included, is copied to the target.
    xcb_xfixes_set_picture_clip_region(c, m_keptPicture, XCB_NONE, 0, 0);
    xcb_xfixes_destroy_region(c, open);
    xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, m_keptPicture, XCB_NONE, target, 0, 0, 0, 0, 0, 0, width,
                         height);
}

void RootBackground::paint(quint32 target, const QList<Window>& covered)
{
    xcb_connection_t* c = m_connection;
    const quint16 width = quint16(m_area.width());
    const quint16 height = quint16(m_area.height());
    // Must come first, since it sets m_compositorRuns, which decides between the sources.
    lookForCompositor();
    if (m_compositorRuns) {
        if (const quint32 picture = desktopPicture())
            xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, picture, XCB_NONE, target, qint16(m_area.x()),
                                 qint16(m_area.y()), 0, 0, 0, 0, width, height);
        else
            paintFromScreen(target, covered);
        return;
    }
    const xcb_rectangle_t whole{0, 0, width, height};
    // Gives the target defined contents when there is no window to read from; otherwise the copy
    // below replaces the same rectangle.
    xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, target, xcb_render_color_t{0, 0, 0, 0xffff}, 1,
                               &whole);
    if (!m_window)
        return;
    // Painted afresh each frame: a new background shows at once.
    xcb_clear_area(c, 0, m_window, 0, 0, 0, 0);
    xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, m_windowPicture, XCB_NONE, target, 0, 0, 0, 0, 0, 0,
                         width, height);
}
