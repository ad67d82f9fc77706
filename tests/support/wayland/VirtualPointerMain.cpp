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

#include "support/wayland/VirtualPointer.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    unsigned width = 0, height = 0;
    if (argc != 2 || std::sscanf(argv[1], "%ux%u", &width, &height) != 2 || !width || !height) {
        std::fprintf(stderr, "usage: kivra-test-pointer WIDTHxHEIGHT\n");
        return 2;
    }
    VirtualPointer pointer(width, height);
    if (!pointer.isReady()) {
        std::fprintf(stderr, "kivra-test-pointer: %s\n", pointer.error().c_str());
        return 1;
    }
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
            pointer.move(x, y);
        } else if (std::sscanf(command.c_str(), "%7s %d", state, &button) >= 1 &&
                   (std::strcmp(state, "down") == 0 || std::strcmp(state, "up") == 0) && button >= 1 &&
                   button <= 3) {
            pointer.button(button, std::strcmp(state, "down") == 0);
        } else if (std::sscanf(command.c_str(), "wheel %d", &notches) == 1) {
            pointer.wheel(notches);
        } else {
            std::printf("unknown %s\n", command.c_str());
            std::fflush(stdout);
            continue;
        }
        std::printf("ok %s\n", command.c_str());
        std::fflush(stdout);
    }
    return 0;
}
