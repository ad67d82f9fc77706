// Sets a checkerboard as the desktop picture of $DISPLAY the way wallpaper
// setters do: a pixmap of the screen's size becomes the root window's
// background and is named in _XROOTPMAP_ID and ESETROOT_PMAP_ID, and it
// outlives this program (the connection closes with its resources kept).
//   kivra-test-root-picture <square size> <colour A 0xRRGGBB> <colour B 0xRRGGBB>
// The square at the top left has colour A. Exits 0 once the server has it.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <square size> <colour A> <colour B>\n", argv[0]);
        return 2;
    }
    const int square = std::atoi(argv[1]);
    const uint32_t colours[2] = {uint32_t(std::strtoul(argv[2], nullptr, 0)),
                                 uint32_t(std::strtoul(argv[3], nullptr, 0))};
    if (square <= 0)
        return 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint16_t width = screen->width_in_pixels;
    const uint16_t height = screen->height_in_pixels;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &colours[0]);
    for (int pass = 0; pass < 2; ++pass) {
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colours[pass]);
        for (int y = 0; y < height; y += square)
            for (int x = 0; x < width; x += square) {
                if (((x / square + y / square) & 1) != pass)
                    continue;
                const xcb_rectangle_t cell{int16_t(x), int16_t(y), uint16_t(square), uint16_t(square)};
                xcb_poly_fill_rectangle(c, pixmap, gc, 1, &cell);
            }
    }
    xcb_free_gc(c, gc);
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (!atom)
            return 1;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_PIXMAP, 32, 1,
                            &pixmap);
        std::free(atom);
    }
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return 0;
}
