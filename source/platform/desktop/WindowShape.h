#pragma once

#include <QList>
#include <QRect>
#include <QRegion>

class QWidget;

// X shapes of a top-level window: what of it is drawn (bounding) and where it
// takes the pointer (input). Without a compositor a window cannot be see-through,
// so a window that draws over the screen is shaped to what it draws; an empty
// input shape lets clicks through to the windows beneath. Main thread. Without
// X11 (another platform plugin) the calls do nothing and report no shapes.
class WindowShape
{
public:
    static bool isAvailable();
    // The drawn part, in window coordinates; an empty region draws nothing.
    static void setBounding(QWidget* window, const QRegion& region);
    // Back to the whole window.
    static void clearBounding(QWidget* window);
    // True: the pointer passes through the window; false: the whole window takes it.
    static void setClickThrough(QWidget* window, bool through);
    // The rectangles of the bounding or input shape as the X server holds them.
    static QList<QRect> rectangles(const QWidget* window, bool input);
    // A rounded rectangle as a region (for a shape or a mask).
    static QRegion roundedRegion(const QRect& rect, qreal radius);
};
