#pragma once

#include <cstdint>
#include <string>

struct wl_display;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

// A pointer device of wlroots' virtual pointer protocol on the compositor
// of $WAYLAND_DISPLAY: a headless compositor has no input device, so the
// tests move, press and scroll through this. Every call ends with a round
// trip: when it returns, the compositor has the event. The pointer shares
// the seat's cursor with every other pointer of the seat.
class VirtualPointer
{
public:
    // Connects; isReady() tells whether the compositor has the protocol.
    // width and height: the space of move()'s coordinates (the output's).
    VirtualPointer(unsigned width, unsigned height);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool isReady() const { return m_pointer != nullptr; }
    // Why not, when not.
    const std::string& error() const { return m_error; }

    void move(int x, int y);
    // Button 1 left, 2 middle, 3 right.
    void button(int button, bool pressed);
    // Vertical wheel notches; negative scrolls up.
    void wheel(int notches);

private:
    void flush();

    unsigned m_width;
    unsigned m_height;
    wl_display* m_display = nullptr;
    wl_seat* m_seat = nullptr;
    zwlr_virtual_pointer_manager_v1* m_manager = nullptr;
    zwlr_virtual_pointer_v1* m_pointer = nullptr;
    std::string m_error;

    friend struct VirtualPointerRegistry;
};
