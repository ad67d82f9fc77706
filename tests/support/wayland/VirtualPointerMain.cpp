// A pointer for the tests of a Wayland session: the headless compositor has no
// input device, so XWayland sees no pointer and X11 clicks (XTEST) land on its
// root window. This makes a virtual pointer (wlroots' protocol) and moves and
// presses it as standard input says, one command a line, answering each with
// "ok <command>" once the compositor has it:
//   move X Y     (global, top-left origin, within WIDTHxHEIGHT)
//   down [N] | up [N]  (button N: 1 left, 2 middle, 3 right; default 1)
//   wheel N      (N notches; negative scrolls up)
//
//   kivra-test-pointer WIDTHxHEIGHT

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

wl_seat* seat = nullptr;
zwlr_virtual_pointer_manager_v1* manager = nullptr;

void announce(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_virtual_pointer_manager_v1_interface, version < 2 ? version : 2));
}

void withdraw(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {announce, withdraw};

uint32_t now()
{
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    return uint32_t(clock.tv_sec * 1000 + clock.tv_nsec / 1000000);
}

constexpr uint32_t leftButton = 0x110; // BTN_LEFT
constexpr uint32_t verticalAxis = 0;   // WL_POINTER_AXIS_VERTICAL_SCROLL

} // namespace

int main(int argc, char** argv)
{
    unsigned width = 0, height = 0;
    if (argc != 2 || std::sscanf(argv[1], "%ux%u", &width, &height) != 2 || !width || !height) {
        std::fprintf(stderr, "usage: kivra-test-pointer WIDTHxHEIGHT\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kivra-test-pointer: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!manager || !seat) {
        std::fprintf(stderr, "kivra-test-pointer: the compositor has no virtual pointers\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);

    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        int x = 0, y = 0, notches = 0, button = 1;
        char state[8] = {};
        if (std::sscanf(command.c_str(), "move %d %d", &x, &y) == 2) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), uint32_t(x), uint32_t(y), width, height);
        } else if (std::sscanf(command.c_str(), "%7s %d", state, &button) >= 1 &&
                   (std::strcmp(state, "down") == 0 || std::strcmp(state, "up") == 0) && button >= 1 &&
                   button <= 3) {
            // Left, middle and right are BTN_LEFT, BTN_MIDDLE and BTN_RIGHT.
            const uint32_t code = button == 1 ? leftButton : button == 2 ? leftButton + 2 : leftButton + 1;
            zwlr_virtual_pointer_v1_button(pointer, now(), code,
                                           std::strcmp(state, "down") == 0
                                               ? WL_POINTER_BUTTON_STATE_PRESSED
                                               : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (std::sscanf(command.c_str(), "wheel %d", &notches) == 1) {
            zwlr_virtual_pointer_v1_axis_discrete(pointer, now(), verticalAxis,
                                                  wl_fixed_from_int(15 * notches), notches);
        } else {
            std::printf("unknown %s\n", command.c_str());
            std::fflush(stdout);
            continue;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        std::printf("ok %s\n", command.c_str());
        std::fflush(stdout);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
