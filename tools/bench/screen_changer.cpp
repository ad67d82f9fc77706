// Keeps the whole X screen changing: a detailed moving pattern put on a
// full-screen window 30 times a second, until killed. With a count as its
// argument it also shows that many small windows of one colour each over the
// pattern (other programs' windows on a desktop). Used by
// tools/bench/record.sh; a benchmark helper, not a test.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    const int extraWindows = argc > 1 ? std::atoi(argv[1]) : 0;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, window);
    // The other windows: 240 x 160 each, in a grid over the screen, painted
    // by the server from their background colour.
    for (int i = 0; i < extraWindows; ++i) {
        const xcb_window_t other = xcb_generate_id(connection);
        const uint32_t otherValues[] = {0x204060u + uint32_t(i) * 0x0a0b0cu, 1};
        const int columns = std::max(1, width / 260);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, other, screen->root,
                          int16_t(20 + (i % columns) * 260), int16_t(20 + (i / columns) * 180), 240, 160, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, otherValues);
        xcb_map_window(connection, other);
    }
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    xcb_flush(connection);

    const int band = 32;
    std::vector<uint32_t> pixels(size_t(width) * band);
    for (unsigned frame = 0;; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        for (int y0 = 0; y0 < height; y0 += band) {
            const int rows = std::min(band, height - y0);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < width; ++x) {
                    const unsigned X = unsigned(x) + frame * 7;
                    const unsigned Y = unsigned(y + y0) + frame * 3;
                    pixels[size_t(y) * width + x] =
                        ((X ^ Y) & 0xff) | (((X * Y) >> 4) & 0xff) << 8 | ((X + Y + frame * 11) & 0xff) << 16;
                }
            xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, uint16_t(width), uint16_t(rows),
                          0, int16_t(y0), 0, 24, uint32_t(size_t(width) * rows * 4),
                          reinterpret_cast<const uint8_t*>(pixels.data()));
        }
        xcb_flush(connection);
        if (xcb_connection_has_error(connection))
            return 0;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(33));
    }
}
