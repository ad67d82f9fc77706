/*
 * Drives a compositor's pointer over a Wayland connection of its own. The constructor connects,
 * collects the seat and the manager from the registry and creates the device; if a step fails,
 * m_pointer stays null, and move(), button() and wheel() then return without doing anything. Each
 * of these sends one event and ends in flush().
 */
#include "support/wayland/VirtualPointer.h"

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstring>
#include <ctime>

namespace {

uint32_t now()
{
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    // Milliseconds, as the protocol's timestamps are: 12 s and 345678901 ns give 12345. The value
    // wraps after about 49 days.
    return uint32_t(clock.tv_sec * 1000 + clock.tv_nsec / 1000000);
}

constexpr uint32_t leftButton = 0x110; // BTN_LEFT
constexpr uint32_t verticalAxis = 0;   // WL_POINTER_AXIS_VERTICAL_SCROLL

} // namespace

struct VirtualPointerRegistry
{
    static void announce(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version)
    {
        auto* self = static_cast<VirtualPointer*>(data);
        // Only the first seat announced is bound.
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
            self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
            self->m_manager = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_virtual_pointer_manager_v1_interface, version < 2 ? version : 2));
    }
    // libwayland aborts on an event whose listener entry is null, so this has to exist although it
    // does nothing.
    static void withdraw(void*, wl_registry*, uint32_t) {}
};

namespace {
const wl_registry_listener registryListener = {VirtualPointerRegistry::announce,
                                               VirtualPointerRegistry::withdraw};
} // namespace

VirtualPointer::VirtualPointer(unsigned width, unsigned height) : m_width(width), m_height(height)
{
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        m_error = "no Wayland display";
        return;
    }
    wl_registry* registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(registry, &registryListener, this);
    // The globals are announced during this round trip; before it both members are still null.
    wl_display_roundtrip(m_display);
    if (!m_manager || !m_seat) {
        m_error = "the compositor has no virtual pointers";
        return;
    }
    m_pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(m_manager, m_seat);
    wl_display_roundtrip(m_display);
}

VirtualPointer::~VirtualPointer()
{
    if (m_pointer) {
        zwlr_virtual_pointer_v1_destroy(m_pointer);
        // Makes sure the compositor has handled the destroy request before the connection goes.
        wl_display_roundtrip(m_display);
    }
    if (m_display)
        wl_display_disconnect(m_display);
}

void VirtualPointer::flush()
{
    // The frame marks the events before it as one complete group.
    zwlr_virtual_pointer_v1_frame(m_pointer);
    wl_display_roundtrip(m_display);
}

void VirtualPointer::move(int x, int y)
{
    if (!m_pointer)
        return;
    // The compositor scales by the extents: x 640 of width 1280 is the middle of the output.
    zwlr_virtual_pointer_v1_motion_absolute(m_pointer, now(), uint32_t(x), uint32_t(y), m_width, m_height);
    flush();
}

void VirtualPointer::button(int button, bool pressed)
{
    if (!m_pointer)
        return;
    // Left, middle and right are BTN_LEFT, BTN_MIDDLE and BTN_RIGHT.
    const uint32_t code = button == 1 ? leftButton : button == 2 ? leftButton + 2 : leftButton + 1;
    zwlr_virtual_pointer_v1_button(
        m_pointer, now(), code, pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    flush();
}

void VirtualPointer::wheel(int notches)
{
    if (!m_pointer)
        return;
    // One notch is sent as 15 axis units, so 2 notches are 30 and -1 is -15.
    zwlr_virtual_pointer_v1_axis_discrete(m_pointer, now(), verticalAxis, wl_fixed_from_int(15 * notches),
                                          notches);
    flush();
}
