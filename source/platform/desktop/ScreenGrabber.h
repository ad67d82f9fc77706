#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// Reads screen pixels. On an X11 session straight from the X server's root
// window when its pixel layout allows, else through the screens Qt knows; on a
// Wayland session, where the X server sees only X11 windows, from the desktop
// portal's screenshot (PortalScreenshot), which may wait for the desktop.
class ScreenGrabber
{
public:
    // The rectangle (global, top-left origin) as one opaque image of its size;
    // parts outside every screen are black. A null image, with the reason in
    // error, when the rectangle touches no screen or no screen has a size.
    static QImage grab(const QRect& rect, QString* error);
    // The bounding rectangle of all screens of non-zero size (empty when none).
    static QRect desktopGeometry();
    // The primary screen's rectangle (empty when there is none).
    static QRect primaryGeometry();
};
