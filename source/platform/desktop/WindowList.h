#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

struct xcb_connection_t;

// The on-screen windows of the X11 display, front to back, read through xcb:
// the window manager's stacking list (_NET_CLIENT_LIST_STACKING) when there is
// one, else the root window's mapped children. Bounds are in global coordinates
// with the origin at the top left of the display. Each call asks the X server
// afresh; use it from one thread at a time.
class WindowList
{
public:
    // Layers by window kind: ordinary application windows are on layer 0.
    static constexpr int NormalLayer = 0;
    static constexpr int DockLayer = 20;
    static constexpr int PopupLayer = 101;

    struct Window
    {
        quint32 id = 0;
        // _NET_WM_NAME, else WM_NAME; hasName is false when the window has neither.
        QString name;
        bool hasName = false;
        // _NET_WM_PID; 0 when the window does not say.
        qint64 pid = 0;
        // The owning application: WM_CLASS's class part, else the process name.
        QString ownerName;
        int layer = NormalLayer;
        QRect bounds;
    };

    // Connects to the display (empty: $DISPLAY).
    explicit WindowList(const QByteArray& displayName = {});
    ~WindowList();
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    // Viewable windows without desktop elements (the desktop background
    // window), frontmost first. Empty without a display.
    QList<Window> onScreenWindows() const;
    // The frontmost window of the list whose bounds hold the point.
    std::optional<Window> windowAt(const QPoint& point) const;
    // Its name, or an empty text.
    QString titleAt(const QPoint& point) const;

private:
    struct Atoms;
    QList<quint32> stackingOrder() const;
    std::optional<Window> describe(quint32 window) const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    std::unique_ptr<Atoms> m_atoms;
};
