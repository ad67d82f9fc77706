/*
 * Sets, clears and reads the bounding and input shapes of a widget's window through the X Shape
 * extension. The calls that talk to the server borrow Qt's own xcb connection and go ahead only if
 * the extension is present. Setting sends a list of rectangles, clearing takes the shape away, and
 * both flush at once so that the change does not wait in the output buffer.
 */
#include "platform/desktop/WindowShape.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace {
// The connection belongs to Qt and must not be closed here. Null before the application object
// exists or when Qt does not run on X11.
xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_connection_t* shapeConnection()
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return nullptr;
    // xcb caches this reply and keeps ownership of it, so it is not freed.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
    return shape && shape->present ? connection : nullptr;
}

// An empty region sends zero rectangles, which makes the shape empty; it does not remove the
// shape, which is what clear() is for.
void setRectangles(QWidget* window, xcb_shape_kind_t kind, const QRegion& region)
{
    xcb_connection_t* connection = shapeConnection();
    if (!connection || !window)
        return;
    std::vector<xcb_rectangle_t> rectangles;
    rectangles.reserve(size_t(region.rectCount()));
    for (const QRect& rect : region)
        rectangles.push_back(
            {int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height())});
    // QRegion keeps its rectangles in bands sorted by y and then x, as YX_BANDED promises the
    // server. winId() creates the native window if there is none yet.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_YX_BANDED,
                         static_cast<xcb_window_t>(window->winId()), 0, 0, uint32_t(rectangles.size()),
                         rectangles.data());
    xcb_flush(connection);
}

void clear(QWidget* window, xcb_shape_kind_t kind)
{
    xcb_connection_t* connection = shapeConnection();
    if (!connection || !window)
        return;
    // A mask of None drops the shape, so the window falls back to its full default area.
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, kind, static_cast<xcb_window_t>(window->winId()), 0, 0,
                   XCB_NONE);
    xcb_flush(connection);
}
} // namespace

bool WindowShape::isAvailable()
{
    return shapeConnection() != nullptr;
}

void WindowShape::setBounding(QWidget* window, const QRegion& region)
{
    setRectangles(window, XCB_SHAPE_SK_BOUNDING, region);
}

void WindowShape::clearBounding(QWidget* window)
{
    clear(window, XCB_SHAPE_SK_BOUNDING);
}

void WindowShape::setClickThrough(QWidget* window, bool through)
{
    if (through)
        setRectangles(window, XCB_SHAPE_SK_INPUT, QRegion());
    else
        clear(window, XCB_SHAPE_SK_INPUT);
}

QList<QRect> WindowShape::rectangles(const QWidget* window, bool input)
{
    QList<QRect> result;
    xcb_connection_t* connection = shapeConnection();
    // Unlike winId(), internalWinId() does not create a native window, so asking about a widget
    // that has none leaves it as it is.
    if (!connection || !window || !window->internalWinId())
        return result;
    const xcb_shape_get_rectangles_cookie_t cookie =
        xcb_shape_get_rectangles(connection, static_cast<xcb_window_t>(window->internalWinId()),
                                 input ? XCB_SHAPE_SK_INPUT : XCB_SHAPE_SK_BOUNDING);
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(connection, cookie, nullptr);
    if (!reply)
        return result;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
    const int count = xcb_shape_get_rectangles_rectangles_length(reply);
    for (int i = 0; i < count; ++i)
        result.append(QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height));
    std::free(reply);
    return result;
}

// The curves become a polygon with whole-pixel corners, so the rounded edge is stepped, not
// smooth.
QRegion WindowShape::roundedRegion(const QRect& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}
