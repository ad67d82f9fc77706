/*
 * Builds one image out of the pixels of several screens. grab() cuts the wanted rectangle against
 * each screen, reads each share and paints it at its place; one logical pixel of the rectangle
 * becomes one pixel of the image.
 */
#include "ScreenGrabber.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace {

QString describe(const QRect& rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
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

    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    bool touched = false;
    for (QScreen* screen : screens) {
        const QRect geometry = screen->geometry();
        if (geometry.isEmpty())
            continue;
        const QRect part = geometry.intersected(rect);
        if (part.isEmpty())
            continue;
        // grabWindow counts from the screen's own corner, the image from the rectangle's. For the
        // rectangle (1800, 100, 300, 200) and a 1280 x 1024 screen at (1920, 0), the share is 180
        // x 200, read at (0, 100) and drawn at (120, 0).
        const QPixmap pixels = screen->grabWindow(0, part.x() - geometry.x(), part.y() - geometry.y(),
                                                  part.width(), part.height());
        // One unreadable screen fails the whole grab, rather than leaving a hole that looks like
        // space between screens.
        if (pixels.isNull())
            return fail(QStringLiteral("the screen %1 could not be read").arg(screen->name()));
        // Drawing into a rectangle of the share's size scales down the larger pixmap of a high-DPI
        // screen.
        painter.drawPixmap(QRect(part.topLeft() - rect.topLeft(), part.size()), pixels);
        touched = true;
    }
    painter.end();
    if (!touched)
        return fail(QStringLiteral("the rectangle %1 is off every screen").arg(describe(rect)));
    return image;
}
