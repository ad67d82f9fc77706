#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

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
// A compositing manager that redirects the windows itself keeps the server
// from painting that window; without a desktop picture named, the area's
// background is then taken from the screen where no window lies (through
// our see-through windows where they draw nothing), and kept there for the
// frames to come (a place covered since the recording began stays black
// until it shows).
//
// Uses the composer's connection, after its top-level windows are redirected;
// one thread at a time.
class RootBackground
{
public:
    RootBackground(xcb_connection_t* connection, quint32 root, int screenNumber, int screenWidth,
                   quint8 depth, quint32 visual, quint32 format, quint32 alphaFormat, const QRect& area);
    ~RootBackground();
    RootBackground(const RootBackground&) = delete;
    RootBackground& operator=(const RootBackground&) = delete;

    // The window that reads the server's background; none when it could not be made.
    quint32 window() const { return m_window; }
    // A window over the area that may hide the desktop, and its place in the
    // root: an opaque one, or one of ours with an alpha channel (with its
    // picture), which hides the desktop wherever it draws anything.
    struct Window
    {
        quint32 id;
        QPoint position;
        quint32 seeThroughPicture;
    };
    // Paints the whole area's background into the picture (the composed
    // frame); `covered` are the windows over the area.
    void paint(quint32 target, const QList<Window>& covered);

private:
    void createWindow(quint8 depth, quint32 visual);
    void lookForCompositor();
    // The picture of the desktop picture's pixmap; none when the root names
    // no pixmap of the screen's depth.
    quint32 desktopPicture();
    void forgetDesktopPicture();
    // The screen where no window lies into the kept background, which is drawn.
    void paintFromScreen(quint32 target, const QList<Window>& covered);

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
    quint32 m_screenPicture = 0; // the root, its windows included
    quint32 m_kept = 0;          // the background taken from the screen so far
    quint32 m_keptPicture = 0;
    quint32 m_alphaFormat;
    quint32 m_clear = 0; // alpha only: where the screen shows the desktop
    quint32 m_clearPicture = 0;
    quint32 m_drawn = 0; // alpha only: where our see-through windows draw
    quint32 m_drawnPicture = 0;
};
