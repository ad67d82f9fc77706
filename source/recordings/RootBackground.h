#pragma once

#include <QRect>
#include <QString>

struct xcb_connection_t;

// The desktop under the windows, for a composed frame: the root window's own
// background, as the X server paints it, or, while a compositing manager
// draws the screen, the desktop picture it draws (the pixmap named by the
// root's _XROOTPMAP_ID or ESETROOT_PMAP_ID, as wallpaper setters leave it).
//
// The server's background is read through a window of our own, off the screen
// (never seen), whose background is its parent's: the server paints the
// root's background into it, tiled as on the root, so the area's background
// is exact whenever the root's tile is as wide as the screen or a divisor of
// its width (a solid colour, a wallpaper, the usual bitmaps). A root without
// a background leaves the area black.
//
// Uses the composer's connection, after its top-level windows are redirected;
// one thread at a time.
class RootBackground
{
public:
    RootBackground(xcb_connection_t* connection, quint32 root, int screenNumber, int screenWidth,
                   quint8 depth, quint32 visual, quint32 format, const QRect& area);
    ~RootBackground();
    RootBackground(const RootBackground&) = delete;
    RootBackground& operator=(const RootBackground&) = delete;

    // The window that reads the server's background; none when it could not be made.
    quint32 window() const { return m_window; }
    // Whether a compositing manager owned the screen at the last look (asked
    // every few frames).
    bool compositorRuns() const { return m_compositorRuns; }
    // Paints the whole area's background into the picture (the composed frame).
    void paint(quint32 target);

private:
    void createWindow(quint8 depth, quint32 visual);
    void lookForCompositor();
    // The picture of the desktop picture's pixmap; none when the root names
    // no pixmap of the screen's depth.
    quint32 desktopPicture();
    void forgetDesktopPicture();

    xcb_connection_t* m_connection;
    quint32 m_root;
    int m_screenWidth;
    quint8 m_depth;
    quint32 m_format;
    QRect m_area;
    quint32 m_window = 0;
    quint32 m_windowPicture = 0;
    quint32 m_compositorAtom = 0;
    quint32 m_pixmapAtoms[2] = {0, 0};
    bool m_compositorRuns = false;
    int m_frame = 0;
    quint32 m_pixmap = 0; // the desktop picture's pixmap the picture below was made of
    quint32 m_pixmapPicture = 0;
};
