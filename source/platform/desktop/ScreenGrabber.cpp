#include "platform/desktop/ScreenGrabber.h"

#include "platform/SessionKind.h"
#include "platform/desktop/PortalScreenshot.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// Sets the pad byte, which is undefined in what the server sends; RGB32 wants it set.
void makeOpaque(quint32* pixels, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        pixels[i] |= 0xff000000u;
}

// The server writes the pixels into memory shared with us (MIT-SHM): they do
// not travel through the socket. A null image when the server is not on this
// machine or refuses the segment; the caller then asks through the socket.
QImage grabThroughSharedMemory(xcb_connection_t* connection, xcb_window_t root, const QRect& part)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present)
        return {};
    const qsizetype rowBytes = qsizetype(part.width()) * 4;
    const size_t size = size_t(rowBytes) * size_t(part.height());
    const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return {};
    void* memory = ::shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return {};
    }
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    xcb_generic_error_t* refused =
        xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, quint32(id), 0));
    xcb_shm_get_image_reply_t* reply = nullptr;
    if (!refused) {
        reply = xcb_shm_get_image_reply(
            connection,
            xcb_shm_get_image(connection, root, qint16(part.x()), qint16(part.y()), quint16(part.width()),
                              quint16(part.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
            nullptr);
        xcb_shm_detach(connection, segment);
    }
    // Gone as soon as both sides let go of it.
    ::shmctl(id, IPC_RMID, nullptr);
    const bool complete = reply && reply->size >= size;
    std::free(refused);
    std::free(reply);
    if (!complete) {
        ::shmdt(memory);
        return {};
    }
    auto* pixels = static_cast<quint32*>(memory);
    makeOpaque(pixels, qsizetype(part.width()) * part.height());
    return QImage(
        static_cast<uchar*>(memory), part.width(), part.height(), rowBytes, QImage::Format_RGB32,
        [](void* data) { ::shmdt(data); }, memory);
}

// Reads a part of the X11 root window straight into an opaque image: one
// request, no detour through a pixmap. Only for the common 24-bit true-colour
// layout in our byte order and unscaled screens; a null image otherwise, and
// the caller asks Qt instead.
QImage grabRootPart(const QRect& part)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() != 1.0)
            return {};
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const bool littleEndianHost = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndianHost)
        return {};
    const xcb_screen_t* root = xcb_setup_roots_iterator(setup).data;
    if (!root || (root->root_depth != 24 && root->root_depth != 32))
        return {};
    bool thirtyTwoBits = false;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format)) {
        if (format.data->depth == root->root_depth)
            thirtyTwoBits = format.data->bits_per_pixel == 32;
    }
    bool standardMasks = false;
    for (auto depth = xcb_screen_allowed_depths_iterator(root); depth.rem; xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == root->root_visual)
                standardMasks = visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                                visual.data->red_mask == 0xff0000 && visual.data->green_mask == 0xff00 &&
                                visual.data->blue_mask == 0xff;
        }
    }
    if (!thirtyTwoBits || !standardMasks)
        return {};

    if (QImage shared = grabThroughSharedMemory(connection, root->root, part); !shared.isNull())
        return shared;
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, qint16(part.x()), qint16(part.y()),
                      quint16(part.width()), quint16(part.height()), ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection, cookie, nullptr);
    const qsizetype rowBytes = qsizetype(part.width()) * 4;
    if (!reply || xcb_get_image_data_length(reply) < rowBytes * part.height()) {
        std::free(reply);
        return {};
    }
    // The image uses the reply's memory and frees it when it goes.
    auto* pixels = reinterpret_cast<quint32*>(xcb_get_image_data(reply));
    makeOpaque(pixels, qsizetype(part.width()) * part.height());
    QImage image(
        reinterpret_cast<uchar*>(pixels), part.width(), part.height(), rowBytes, QImage::Format_RGB32,
        [](void* data) { std::free(data); }, reply);
    return image;
}

QString describe(const QRect& rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// On a Wayland session: the desktop's picture from the portal, cut to the
// rectangle. The picture covers every output in the compositor's layout, which
// XWayland's screens follow; a scaled desktop gives a larger picture, mapped
// back to the rectangle's size.
QImage grabThroughPortal(const QRect& rect, const QRect& desktop, QString* error)
{
    QString reason;
    const QImage whole = PortalScreenshot::grab(false, &reason);
    if (whole.isNull()) {
        if (error)
            *error = reason;
        return {};
    }
    const qreal scaleX = qreal(whole.width()) / desktop.width();
    const qreal scaleY = qreal(whole.height()) / desktop.height();
    const QRect part = rect.intersected(desktop);
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QRectF source((part.x() - desktop.x()) * scaleX, (part.y() - desktop.y()) * scaleY,
                        part.width() * scaleX, part.height() * scaleY);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaleX != 1.0 || scaleY != 1.0);
    painter.drawImage(QRectF(part.translated(-rect.topLeft())), whole, source);
    painter.end();
    return image;
}

} // namespace

QRect ScreenGrabber::desktopGeometry()
{
    QRect bounds;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (!screen->geometry().isEmpty())
            bounds = bounds.united(screen->geometry());
    }
    return bounds;
}

QRect ScreenGrabber::primaryGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QImage ScreenGrabber::grab(const QRect& rect, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return QImage();
    };
    if (rect.isEmpty())
        return fail(QStringLiteral("the rectangle %1 is empty").arg(describe(rect)));
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return fail(QStringLiteral("there is no screen"));
    if (desktopGeometry().isEmpty())
        return fail(QStringLiteral("every screen has a size of zero"));

    struct Part
    {
        QScreen* screen;
        QRect rect; // global
    };
    QList<Part> parts;
    for (QScreen* screen : screens) {
        const QRect part = screen->geometry().intersected(rect);
        if (!part.isEmpty())
            parts.append({screen, part});
    }
    if (parts.isEmpty())
        return fail(QStringLiteral("the rectangle %1 is off every screen").arg(describe(rect)));
    if (SessionKind::isWayland())
        return grabThroughPortal(rect, desktopGeometry(), error);
    // The usual case, one screen holding the whole rectangle, needs no copy.
    bool readRoot = true;
    if (parts.size() == 1 && parts.constFirst().rect == rect) {
        QImage direct = grabRootPart(rect);
        if (!direct.isNull())
            return direct;
        readRoot = false; // it would fail again below
    }

    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (const Part& part : std::as_const(parts)) {
        const QRect target(part.rect.topLeft() - rect.topLeft(), part.rect.size());
        const QImage direct = readRoot ? grabRootPart(part.rect) : QImage();
        if (!direct.isNull()) {
            painter.drawImage(target, direct);
            continue;
        }
        const QRect geometry = part.screen->geometry();
        const QPixmap pixels =
            part.screen->grabWindow(0, part.rect.x() - geometry.x(), part.rect.y() - geometry.y(),
                                    part.rect.width(), part.rect.height());
        if (pixels.isNull())
            return fail(QStringLiteral("the screen %1 could not be read").arg(part.screen->name()));
        painter.drawPixmap(target, pixels);
    }
    painter.end();
    return image;
}
