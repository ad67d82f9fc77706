/*
 * Gives marked windows an empty X shape while at least one CaptureExclusion object lives, and
 * gives the shapes back when the last one goes. The mark is a dynamic property on the widget, read
 * when an object is constructed, so marking a window later takes effect with the next object. The
 * depth counter and the list of hidden windows are shared: a constructor may add windows, and the
 * destructor that brings the depth to zero restores them.
 */
#include "platform/desktop/CaptureExclusion.h"

#include "platform/Log.h"

#include <QApplication>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace {

constexpr const char* kExcludedProperty = "kivra.captureExcluded";

// Shared by overlapping objects.
int s_depth = 0;
// Weak pointers, since a window may be deleted while hidden; the destructor skips those.
QList<QPointer<QWidget>> s_hidden;

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool hasShapeExtension(xcb_connection_t* connection)
{
    // xcb caches this reply and keeps owning it, so it must not be freed.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
    return shape && shape->present;
}

// Flushes our requests and waits for the server to have handled them, so a
// capture started next sees the new shapes.
void roundTrip(xcb_connection_t* connection)
{
    // X handles a connection's requests in order, so a reply to this cheap one means the shape
    // requests before it were processed.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

void CaptureExclusion::setExcluded(QWidget* window, bool excluded)
{
    if (window)
        window->setProperty(kExcludedProperty, excluded);
}

bool CaptureExclusion::isExcluded(const QWidget* window)
{
    return window && window->property(kExcludedProperty).toBool();
}

int CaptureExclusion::hiddenCount()
{
    return static_cast<int>(s_hidden.size());
}

CaptureExclusion::CaptureExclusion()
{
    // Counted before the early returns, because the destructor counts down in every case.
    ++s_depth;
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    QList<QWidget*> toHide;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Without a window handle winId() would create a native window; contains() keeps a window
        // hidden by an overlapping object from being listed twice.
        if (isExcluded(window) && window->isVisible() && window->windowHandle() && !s_hidden.contains(window))
            toHide.append(window);
    }
    if (toHide.isEmpty())
        return;
    if (!hasShapeExtension(connection)) {
        Log::warning(QStringLiteral("[capture] The X server has no SHAPE extension; %1 window(s) of ours may "
                                    "show in the capture")
                         .arg(toHide.size()));
        return;
    }
    for (QWidget* window : std::as_const(toHide)) {
        // Setting a list of zero rectangles leaves an empty bounding region, so nothing of the
        // window is drawn.
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                             static_cast<xcb_window_t>(window->winId()), 0, 0, 0, nullptr);
        s_hidden.append(window);
    }
    roundTrip(connection);
}

CaptureExclusion::~CaptureExclusion()
{
    if (--s_depth > 0)
        return;
    const QList<QPointer<QWidget>> hidden = std::exchange(s_hidden, {});
    xcb_connection_t* connection = hidden.isEmpty() ? nullptr : x11Connection();
    if (!connection)
        return;
    for (const QPointer<QWidget>& window : hidden) {
        if (!window || !window->windowHandle())
            continue;
        QWindow* handle = window->windowHandle();
        // Setting the same mask again makes Qt send it to the server, replacing the empty shape;
        // without a mask, XCB_NONE removes the shape altogether.
        if (!handle->mask().isEmpty())
            handle->setMask(handle->mask());
        else
            xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                           static_cast<xcb_window_t>(window->winId()), 0, 0, XCB_NONE);
    }
    xcb_flush(connection);
}
