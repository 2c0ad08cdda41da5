// A program with one tile: it makes the tile's shared-memory image on a
// window of its own, says "bound", and draws into it once told to (a line
// on its standard input). test_tile_segments kills it while it draws.
#include "windowimage.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main()
{
    xcb_connection_t *xcb = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(xcb)) {
        std::puts("no display");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data;
    const xcb_window_t window = xcb_generate_id(xcb);
    xcb_create_window(xcb, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 160, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(xcb, window);
    std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
    std::unique_ptr<WindowImage> image = WindowImage::makeShared(window);
    if (!image) {
        std::puts("no shared-memory image");
        return 1;
    }
    std::puts("bound");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof(line), stdin))
        return 0;
    for (int picture = 0; picture < 1000; ++picture) {
        WindowImage::Target target;
        if (!image->begin(&target))
            continue;
        std::memset(target.pixels, 0x80, static_cast<std::size_t>(target.stride) * target.height);
        image->present();
    }
    image.reset();
    xcb_disconnect(xcb);
    return 0;
}
