#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// Reads screen pixels through the screens Qt knows.
class ScreenGrabber
{
public:
    // The rectangle (global, top-left origin) as one image of its size; parts
    // outside every screen stay transparent. A null image, with the reason in
    // error, when the rectangle touches no screen or no screen has a size.
    static QImage grab(const QRect& rect, QString* error);
    // The bounding rectangle of all screens of non-zero size (empty when none).
    static QRect desktopGeometry();
    // The primary screen's rectangle (empty when there is none).
    static QRect primaryGeometry();
};
