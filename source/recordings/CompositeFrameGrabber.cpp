/*
 * Captures an area of an X11 screen without the windows of chosen processes. Opening connects to
 * the display, redirects the top-level windows through Composite and prepares a target pixmap and
 * shared memory of the area's size. Each grab lists the windows, paints the background into the
 * target, draws the windows that stay from bottom to top, reads the result back through shared
 * memory and blends in the cursor if asked. A window's process, client and Render picture are kept
 * in m_known between frames until the window is gone.
 */
#include "recordings/CompositeFrameGrabber.h"

#include "recordings/RootBackground.h"

#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply> Owned<Reply> own(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

// xcb owns the cached answer, so it is not freed. A request of an extension the server lacks puts
// the connection into its error state, which is why setUp() asks here before it uses Composite,
// Render or shared memory.
bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data && data->present;
}

// Windows whose process is not known yet are asked again after this many frames.
constexpr int kUnknownProcessRetryFrames = 15;

} // namespace

std::unique_ptr<CompositeFrameGrabber>
CompositeFrameGrabber::open(const QByteArray& display, const QRect& area, bool drawsCursor, QString* reason)
{
    if (area.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("the area is empty");
        return nullptr;
    }
    // The object exists before the connection is made, so each early return after this point runs
    // the destructor, which disconnects. That holds for a failed connection too.
    std::unique_ptr<CompositeFrameGrabber> grabber(new CompositeFrameGrabber);
    grabber->m_area = area;
    grabber->m_drawsCursor = drawsCursor;
    int screenNumber = 0;
    grabber->m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(grabber->m_connection)) {
        if (reason)
            *reason = QStringLiteral("cannot open display %1").arg(QString::fromLocal8Bit(display));
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(grabber->m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        if (reason)
            *reason = QStringLiteral("the display has no screen %1").arg(screenNumber);
        return nullptr;
    }
    grabber->m_root = screens.data->root;
    grabber->m_rootDepth = screens.data->root_depth;
    grabber->m_rootVisual = screens.data->root_visual;
    grabber->m_screenNumber = screenNumber;
    grabber->m_screenWidth = screens.data->width_in_pixels;
    if (!grabber->setUp(reason))
        return nullptr;
    return grabber;
}

// Checks what the server offers before it changes or creates anything there. On false the object
// may be half set up; the destructor tests each handle before it releases it.
bool CompositeFrameGrabber::setUp(QString* reason)
{
    xcb_connection_t* c = m_connection;
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!hasExtension(c, &xcb_composite_id))
        return fail(QStringLiteral("the X server has no Composite extension"));
    if (!hasExtension(c, &xcb_render_id))
        return fail(QStringLiteral("the X server has no Render extension"));
    if (!hasExtension(c, &xcb_shm_id))
        return fail(QStringLiteral("the X server has no shared-memory extension"));
    // The buffer size, the frame copy and the cursor drawing all count 4 bytes per pixel, which
    // goes with these two depths.
    if (m_rootDepth != 24 && m_rootDepth != 32)
        return fail(QStringLiteral("the screen's depth is %1 bits").arg(m_rootDepth));
    auto composite = own(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    auto render = own(xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
    if (!composite || !render)
        return fail(QStringLiteral("the Composite or Render extension does not answer"));
    // The version query is more than a check: XFixes refuses its other requests to a client that
    // has not sent one first.
    auto fixes = own(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    if (!fixes)
        return fail(QStringLiteral("the X server has no XFixes extension"));

    // Notes the Render format of each visual once, so that pictureOf() can look it up later
    // without a round trip.
    auto formats = own(xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!formats)
        return fail(QStringLiteral("the Render extension gives no formats"));
    for (auto screen = xcb_render_query_pict_formats_screens_iterator(formats.get()); screen.rem;
         xcb_render_pictscreen_next(&screen))
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem;
             xcb_render_pictdepth_next(&depth))
            for (auto visual = xcb_render_pictdepth_visuals_iterator(depth.data); visual.rem;
                 xcb_render_pictvisual_next(&visual))
                m_formatOfVisual[visual.data->visual] = visual.data->format;
    // Searches for an alpha-only format: direct, 8 bits deep, alpha mask 0xff and no red. The id
    // stays 0 when there is none and is passed to RootBackground as it is.
    quint32 alphaFormat = 0;
    for (auto format = xcb_render_query_pict_formats_formats_iterator(formats.get()); format.rem;
         xcb_render_pictforminfo_next(&format))
        if (format.data->type == XCB_RENDER_PICT_TYPE_DIRECT && format.data->depth == 8 &&
            format.data->direct.alpha_mask == 0xff && !format.data->direct.red_mask)
            alphaFormat = format.data->id;
    // The target pixmap has the root's depth, so its picture needs the format of the root's
    // visual.
    const auto rootFormat = m_formatOfVisual.find(m_rootVisual);
    if (rootFormat == m_formatOfVisual.end())
        return fail(QStringLiteral("the screen's visual has no Render format"));

    // Automatic redirection: the server still paints the screen as before.
    xcb_void_cookie_t redirect =
        xcb_composite_redirect_subwindows_checked(c, m_root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // Waits for the server's verdict, so that a refusal ends the setup here instead of turning up
    // later as an error event.
    if (auto error = own(xcb_request_check(c, redirect)))
        return fail(
            QStringLiteral("the top-level windows cannot be redirected (X error %1)").arg(error->error_code));

    // A window's first picture after the redirection is a copy of the screen
    // where it lies, with whatever covered it: its owner paints it afresh.
    if (auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, m_root), nullptr))) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // With the exposures flag at 1 and a size of 0 by 0, the request covers the whole window
        // and sends its owner Expose events, which make it repaint.
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            xcb_clear_area(c, 1, children[i], 0, 0, 0, 0);
    }

    // Made after the redirection: its reading window is redirected as well.
    m_background = std::make_unique<RootBackground>(c, m_root, m_screenNumber, m_screenWidth, m_rootDepth,
                                                    m_rootVisual, rootFormat->second, alphaFormat, m_area);

    // Frames are composed in this off-screen pixmap, so a left-out window stays visible on the
    // real screen while the capture goes without it.
    m_target = xcb_generate_id(c);
    xcb_create_pixmap(c, m_rootDepth, m_target, m_root, quint16(m_area.width()), quint16(m_area.height()));
    m_targetPicture = xcb_generate_id(c);
    xcb_render_create_picture(c, m_targetPicture, m_target, rootFormat->second, 0, nullptr);

    // An area of 1920 by 1080 takes 1920 * 1080 * 4 = 8,294,400 bytes. The casts come before the
    // multiplication so that it is done in size_t.
    const size_t bytes = size_t(m_area.width()) * size_t(m_area.height()) * 4;
    m_shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_shmId < 0)
        return fail(
            QStringLiteral("no shared memory for a frame: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    m_shmAddress = shmat(m_shmId, nullptr, 0);
    // shmat() reports failure as -1, not null. The field goes back to null because the destructor
    // detaches any address that is not null.
    if (m_shmAddress == reinterpret_cast<void*>(-1)) {
        m_shmAddress = nullptr;
        return fail(QStringLiteral("shared memory cannot be mapped"));
    }
    m_shmSegment = xcb_generate_id(c);
    // The last argument is the read-only flag; it is 0 because the server has to write the pixels
    // into the segment.
    xcb_void_cookie_t attach = xcb_shm_attach_checked(c, m_shmSegment, quint32(m_shmId), 0);
    // Waits until the server has attached before the segment is marked for removal below, since
    // attaching to a segment already marked does not work on every system.
    auto attachError = own(xcb_request_check(c, attach));
    // The segment goes once both sides let go of it.
    shmctl(m_shmId, IPC_RMID, nullptr);
    if (attachError) {
        // Zeroed so that the destructor does not detach a segment the server never took.
        m_shmSegment = 0;
        return fail(QStringLiteral("the X server cannot share memory with us (a remote display?)"));
    }
    // 11 is the length of the name, which xcb takes without relying on a terminating null.
    xcb_intern_atom_cookie_t pid = xcb_intern_atom(c, 0, 11, "_NET_WM_PID");
    if (auto reply = own(xcb_intern_atom_reply(c, pid, nullptr)))
        m_pidAtom = reply->atom;
    return true;
}

// The background goes first because it was given this connection and must not outlive it. Server
// resources are freed only over a working connection, while the local mapping is detached in
// either case.
CompositeFrameGrabber::~CompositeFrameGrabber()
{
    m_background.reset();
    if (m_connection && !xcb_connection_has_error(m_connection)) {
        for (const auto& [window, known] : m_known)
            if (known.picture)
                xcb_render_free_picture(m_connection, known.picture);
        if (m_targetPicture)
            xcb_render_free_picture(m_connection, m_targetPicture);
        if (m_target)
            xcb_free_pixmap(m_connection, m_target);
        if (m_shmSegment)
            xcb_shm_detach(m_connection, m_shmSegment);
        xcb_flush(m_connection);
    }
    if (m_shmAddress)
        shmdt(m_shmAddress);
    if (m_connection)
        xcb_disconnect(m_connection); // also ends the redirection
}

// Returns the process named by _NET_WM_PID and stores in client the window that carried it. If
// frame 10 has no pid but its child 20 says 400, the first pass finds nothing, and the second
// returns 400 and sets client to 20. When no level has a pid the result is 0 and client is left
// untouched.
qint64 CompositeFrameGrabber::processOf(quint32 window, quint32* client)
{
    // The window itself, else (a window manager's frame) its children, two levels deep.
    std::vector<quint32> level{window};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        // The requests for a whole level go out before the first reply is read, so a level costs
        // about one round trip and not one per window.
        std::vector<xcb_get_property_cookie_t> cookies;
        for (quint32 w : level)
            cookies.push_back(xcb_get_property(m_connection, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1));
        qint64 found = 0;
        for (size_t i = 0; i < cookies.size(); ++i) {
            auto reply = own(xcb_get_property_reply(m_connection, cookies[i], nullptr));
            // The first pid found in a level wins. The remaining replies are still collected, so
            // that they are freed and do not pile up in the connection.
            if (!found && reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
                found = *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
                *client = level[i];
            }
        }
        if (found)
            return found;
        // The third level is the last one asked, so its children are not fetched.
        if (depth == 2)
            break;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (quint32 w : level)
            trees.push_back(xcb_query_tree(m_connection, w));
        std::vector<quint32> next;
        for (xcb_query_tree_cookie_t cookie : trees)
            if (auto tree = own(xcb_query_tree_reply(m_connection, cookie, nullptr))) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
            }
        level = std::move(next);
    }
    return 0;
}

// Drops the entries of windows missing from the current list and frees their pictures. Otherwise
// m_known would keep growing, and a window id used again by the server would inherit the old
// window's process and picture.
void CompositeFrameGrabber::forgetGoneWindows(const QSet<quint32>& present)
{
    for (auto it = m_known.begin(); it != m_known.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        if (it->second.picture)
            xcb_render_free_picture(m_connection, it->second.picture);
        it = m_known.erase(it);
    }
}

// Returns the window's Render picture, made on first use and kept while the depth stays the same.
// Gives 0 when there is no usable picture and the visual has no Render format.
quint32 CompositeFrameGrabber::pictureOf(quint32 window, quint32 visual, quint8 depth)
{
    // This adds an entry for a window not seen before, so isLeftOut() has to run first in a frame:
    // it takes a missing entry as the sign of a new window.
    Known& entry = m_known[window];
    if (entry.picture && entry.depth == depth)
        return entry.picture;
    const auto format = m_formatOfVisual.find(visual);
    if (format == m_formatOfVisual.end())
        return 0;
    if (entry.picture)
        xcb_render_free_picture(m_connection, entry.picture);
    entry.picture = xcb_generate_id(m_connection);
    entry.depth = depth;
    // By default a picture of a window is clipped by its children. A window manager's frame would
    // then be drawn without the client window inside it.
    const quint32 mode = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    xcb_render_create_picture(m_connection, entry.picture, window, format->second,
                              XCB_RENDER_CP_SUBWINDOW_MODE, &mode);
    return entry.picture;
}

// Tells whether the window is to be kept out of the frame, and updates its entry on the way. The
// process is looked up at first sight; while it is unknown, the lookup is repeated on frames whose
// number divides by 15, such as 15, 30 and 45, to spare the round trips on the others.
bool CompositeFrameGrabber::isLeftOut(quint32 window)
{
    auto known = m_known.find(window);
    const bool firstSeen = known == m_known.end();
    if (firstSeen || (!known->second.pid && m_frameNumber % kUnknownProcessRetryFrames == 0)) {
        // A retry starts from the old entry, so the picture and depth already stored there survive
        // the assignment below.
        Known entry = firstSeen ? Known{} : known->second;
        entry.pid = processOf(window, &entry.client);
        known = m_known.insert_or_assign(window, entry).first;
    }
    if (firstSeen) {
        // A window newly shown starts as a copy of the screen below it (a
        // see-through one keeps it until it paints): its owner paints it afresh.
        xcb_clear_area(m_connection, 1, window, 0, 0, 0, 0);
        // Clearing a frame does not reach the child windows inside it, so the client that paints
        // the contents gets a request of its own.
        if (known->second.client && known->second.client != window)
            xcb_clear_area(m_connection, 1, known->second.client, 0, 0, 0, 0);
    }
    const Known& entry = known->second;
    // A window whose process is unknown (0) is not left out. One named in the shown set stays in
    // although its process is excluded, whether the set holds the top-level window or the client
    // inside it.
    return entry.pid && m_exclusion.processes.contains(entry.pid) && !m_exclusion.shown.contains(window) &&
           !(entry.client && m_exclusion.shown.contains(entry.client));
}

// The frame is width * height * 4 bytes of the area, rows from top to bottom without padding.
// Which windows are left out is settled before any drawing, because the background has to be
// painted first and needs the list of covered places.
std::optional<QByteArray> CompositeFrameGrabber::grab(QString* error)
{
    xcb_connection_t* c = m_connection;
    if (xcb_connection_has_error(c)) {
        if (error)
            *error = QStringLiteral("the connection to the X server broke");
        return std::nullopt;
    }
    // Errors of requests on windows that went meanwhile are expected: drop them.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c))
        std::free(event);

    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, m_root), nullptr));
    if (!tree) {
        if (error)
            *error = QStringLiteral("the X server gives no window list");
        return std::nullopt;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies(static_cast<size_t>(count));
    std::vector<xcb_get_geometry_cookie_t> geometryCookies(static_cast<size_t>(count));
    // Asking about all windows before reading a reply keeps the wait near one round trip, however
    // many windows there are.
    for (int i = 0; i < count; ++i) {
        attributeCookies[size_t(i)] = xcb_get_window_attributes(c, children[i]);
        geometryCookies[size_t(i)] = xcb_get_geometry(c, children[i]);
    }
    // The windows shown in the area, bottom to top (the order the server
    // lists them in), and where they lie.
    struct Shown
    {
        quint32 window;
        quint32 visual;
        quint8 depth;
        QRect bounds;
    };
    std::vector<Shown> shown;
    // Where the screen may show no desktop: opaque windows and the left-out ones.
    QList<RootBackground::Window> covered;
    QSet<quint32> present;
    m_leftOut = 0;
    ++m_frameNumber;
    for (int i = 0; i < count; ++i) {
        const quint32 window = children[i];
        auto attributes = own(xcb_get_window_attributes_reply(c, attributeCookies[size_t(i)], nullptr));
        auto geometry = own(xcb_get_geometry_reply(c, geometryCookies[size_t(i)], nullptr));
        // A window closed since the listing has no replies. It does not get into present, so
        // forgetGoneWindows() drops its entry below.
        if (!attributes || !geometry)
            continue;
        // Noted before the filters that follow, so a window that is merely unmapped or outside the
        // area keeps its entry and is not taken for a new one later.
        present.insert(window);
        // Input-only windows have no pixels, and the background's own window is a helper that must
        // not show up in the frame.
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || window == m_background->window())
            continue;
        // X gives the outer corner of the border, while width and height are those of the
        // contents. A window at x 100 with a border of 2 has its contents at 102.
        const QRect bounds(geometry->x + geometry->border_width, geometry->y + geometry->border_width,
                           geometry->width, geometry->height);
        if (!bounds.intersects(m_area))
            continue;
        const bool leftOut = isLeftOut(window);
        // A window without alpha is reported whether it is drawn or not, with 0 for the picture. A
        // 32-bit one is reported only when left out, together with its picture; a 32-bit one that
        // stays is not in the list.
        if (geometry->depth != 32)
            covered.append({window, bounds.topLeft(), 0});
        else if (leftOut)
            // Ours with an alpha channel: the desktop shows through where it is clear.
            covered.append(
                {window, bounds.topLeft(), pictureOf(window, attributes->visual, geometry->depth)});
        if (leftOut)
            ++m_leftOut;
        else
            shown.push_back({window, attributes->visual, geometry->depth, bounds});
    }
    m_background->paint(m_targetPicture, covered);

    for (const Shown& item : shown) {
        const quint32 window = item.window;
        const QRect& bounds = item.bounds;
        const quint32 picture = pictureOf(window, item.visual, item.depth);
        if (!picture)
            continue;
        // Only the window's shape is drawn (a window shaped to nothing shows nothing).
        const qint16 x = qint16(bounds.x() - m_area.x());
        // Screen coordinates become target coordinates: a window at y 30 in an area that starts at
        // 50 gets -20, and the part above the target is cut off by the server.
        const qint16 y = qint16(bounds.y() - m_area.y());
        const xcb_xfixes_region_t shape = xcb_generate_id(c);
        // The region is in window coordinates; the x and y given with the clip move it to where
        // the window lies in the target. It is fetched anew for each frame because a window may
        // change its shape at any time.
        xcb_xfixes_create_region_from_window(c, shape, window, XCB_SHAPE_SK_BOUNDING);
        xcb_xfixes_set_picture_clip_region(c, m_targetPicture, shape, x, y);
        // OVER blends a 32-bit window by its alpha with what is already drawn; SRC copies the
        // pixels of the others as they are.
        const quint8 op = item.depth == 32 ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC;
        xcb_render_composite(c, op, picture, XCB_NONE, m_targetPicture, 0, 0, 0, 0, x, y,
                             quint16(bounds.width()), quint16(bounds.height()));
        // A clip stays on the picture until it is changed, and the target picture is reused: left
        // in place, it would also cut off the next frame's background.
        xcb_xfixes_set_picture_clip_region(c, m_targetPicture, XCB_NONE, 0, 0);
        xcb_xfixes_destroy_region(c, shape);
    }
    forgetGoneWindows(present);

    // The server handles a client's requests in order, so when this reply is in, the drawing above
    // is done and the pixels are in the shared memory.
    auto image = own(xcb_shm_get_image_reply(c,
                                             xcb_shm_get_image(c, m_target, 0, 0, quint16(m_area.width()),
                                                               quint16(m_area.height()), ~0u,
                                                               XCB_IMAGE_FORMAT_Z_PIXMAP, m_shmSegment, 0),
                                             nullptr));
    if (!image) {
        if (error)
            *error = QStringLiteral("the composed frame could not be read");
        return std::nullopt;
    }
    // This constructor copies the pixels, which is needed because the next grab overwrites the
    // segment.
    QByteArray frame(static_cast<const char*>(m_shmAddress), m_area.width() * m_area.height() * 4);
    if (m_drawsCursor)
        drawCursor(frame);
    return frame;
}

// Blends the pointer into the finished frame in place. If the server gives no cursor image, the
// frame stays as it was.
void CompositeFrameGrabber::drawCursor(QByteArray& frame)
{
    auto cursor = own(
        xcb_xfixes_get_cursor_image_reply(m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr));
    if (!cursor)
        return;
    const quint32* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    // The reported position is that of the hotspot, so it is taken off to get the image's left
    // edge. With x 500, xhot 4 and an area starting at 100, the first column is 500 - 4 - 100 =
    // 396.
    const int left = cursor->x - cursor->xhot - m_area.x();
    const int top = cursor->y - cursor->yhot - m_area.y();
    auto* out = reinterpret_cast<quint32*>(frame.data());
    for (int y = 0; y < cursor->height; ++y) {
        const int row = top + y;
        // A pointer at the area's edge, or outside it, has rows beyond the buffer, which must not
        // be written.
        if (row < 0 || row >= m_area.height())
            continue;
        for (int x = 0; x < cursor->width; ++x) {
            const int column = left + x;
            // Without this test a pixel past the right edge would land at the start of the next
            // row.
            if (column < 0 || column >= m_area.width())
                continue;
            // Premultiplied ARGB over the frame.
            const quint32 source = pixels[y * cursor->width + x];
            const quint32 alpha = source >> 24;
            if (!alpha)
                continue;
            quint32& target = out[row * m_area.width() + column];
            quint32 blended = 0;
            // Goes through blue, green and red at shifts 0, 8 and 16; the top byte is set
            // separately below.
            for (int shift = 0; shift < 24; shift += 8) {
                const quint32 s = (source >> shift) & 0xff;
                const quint32 d = (target >> shift) & 0xff;
                // The cursor's colours are already multiplied by alpha, so only the frame's share
                // is scaled. With s 100, alpha 128 and d 200 this is 100 + 200 * 127 / 255 = 100 +
                // 99 = 199. The limit of 255 keeps a sum that is too large from spilling into the
                // next colour.
                blended |= qMin(255u, s + d * (255 - alpha) / 255) << shift;
            }
            // The top byte is set to opaque whatever the frame held there, as the root's pixels
            // need not carry a meaningful value in it.
            target = blended | 0xff000000u;
        }
    }
}
