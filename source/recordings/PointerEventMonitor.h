#pragma once

#include <QByteArray>
#include <QPointF>

#include <atomic>
#include <functional>
#include <thread>

// Mouse events of the whole X display, from XInput2 raw events (they arrive
// whatever window has the pointer). Each event is handed to the handler on the
// main thread with its type and the pointer's position on the display.
class PointerEventMonitor
{
public:
    // The event types, numbered like the mouse events the highlight knows.
    enum EventType : int
    {
        LeftMouseDown = 1,
        LeftMouseUp = 2,
        RightMouseDown = 3,
        RightMouseUp = 4,
        MouseMoved = 5,
        LeftMouseDragged = 6,
        RightMouseDragged = 7,
        ScrollWheel = 22,
        OtherMouseDown = 25,
        OtherMouseUp = 26,
        OtherMouseDragged = 27,
    };
    using Handler = std::function<void(int type, QPointF location)>;

    // Listens on the display (empty: $DISPLAY); isListening() says whether it could.
    PointerEventMonitor(Handler handler, const QByteArray& display = {});
    ~PointerEventMonitor();
    PointerEventMonitor(const PointerEventMonitor&) = delete;
    PointerEventMonitor& operator=(const PointerEventMonitor&) = delete;

    bool isListening() const { return m_thread.joinable(); }

private:
    void run();

    Handler m_handler;
    struct xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
