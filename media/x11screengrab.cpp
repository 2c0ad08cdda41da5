/*
 * Copies a rectangle of the X root window into a QImage, over one connection held from constructor
 * to destructor. The constructor settles once whether the root's pixels can be copied byte for
 * byte, and without that grab gives a null image. Otherwise grab turns the area into root
 * coordinates, clips it to the root's present size and copies the reply row by row. A failed step
 * also ends in a null image.
 */
#include "x11screengrab.h"

#include "xcbreply.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
// The pixel layout QImage::Format_RGB32 has on a little-endian machine.
bool isBgrx(const xcb_setup_t *setup, const xcb_screen_t *screen)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool thirtyTwoBits = false;
    // Depth counts only the colour bits: a root of depth 24 may be stored in 24 or 32 bits a
    // pixel, so the stored size is looked up here.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == screen->root_depth)
            thirtyTwoBits = formats.data->bits_per_pixel == 32;
    }
    if (!thirtyTwoBits)
        return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t *visual = visuals.data;
            if (visual->visual_id == screen->root_visual)
                return visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
        }
    }
    return false;
}
} // namespace

X11ScreenGrab::X11ScreenGrab()
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (!connection_ || xcb_connection_has_error(connection_))
        return;
    const xcb_setup_t *setup = xcb_get_setup(connection_);
    auto screens = xcb_setup_roots_iterator(setup);
    // xcb_connect took the number from the display name: ":0.1" gives 1, so one step is made.
    for (int n = 0; n < screenNumber && screens.rem; ++n)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    root_ = screens.data->root;
    usable_ = isBgrx(setup, screens.data);
}

X11ScreenGrab::~X11ScreenGrab()
{
    // A connection that failed to open is still an object to be released, so its error state is
    // not asked here.
    if (connection_)
        xcb_disconnect(connection_);
}

QImage X11ScreenGrab::grab(std::uint64_t windowId, const QRect &area)
{
    if (!usable_ || area.isEmpty())
        return QImage();
    // With a windowId of 0 the area is already in root coordinates.
    QPoint origin = area.topLeft();
    if (windowId != 0) {
        // The window's place on the screen, as the X server knows it now.
        xcb_translate_coordinates_reply_t *place = xcbReplyOf(
            connection_, xcb_translate_coordinates_reply,
            xcb_translate_coordinates(connection_, static_cast<xcb_window_t>(windowId), root_,
                                      static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y())));
        if (!place)
            return QImage(); // the window is gone
        origin = QPoint(place->dst_x, place->dst_y);
        std::free(place);
    }
    xcb_get_geometry_reply_t *screen =
        xcbReplyOf(connection_, xcb_get_geometry_reply, xcb_get_geometry(connection_, root_));
    if (!screen)
        return QImage();
    const QRect bounds(0, 0, screen->width, screen->height);
    std::free(screen);
    // The X server refuses a rectangle that leaves the root. On a 1920x1080 root, 200x100 at
    // (1800, 100) becomes 120x100, so the image can be smaller than the area asked for.
    const QRect grabbed = QRect(origin, area.size()) & bounds;
    if (grabbed.isEmpty())
        return QImage();

    xcb_get_image_reply_t *reply = xcbReplyOf(
        connection_, xcb_get_image_reply,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(grabbed.x()),
                      static_cast<std::int16_t>(grabbed.y()), static_cast<std::uint16_t>(grabbed.width()),
                      static_cast<std::uint16_t>(grabbed.height()), ~0u));
    if (!reply)
        return QImage();
    const int rowBytes = grabbed.width() * 4;
    QImage image;
    // Rows of 32-bit pixels carry no padding: 120x100 needs 480 * 100 = 48000 bytes. A shorter
    // reply would be read past its end.
    if (xcb_get_image_data_length(reply) >= rowBytes * grabbed.height()) {
        image = QImage(grabbed.width(), grabbed.height(), QImage::Format_RGB32);
        const std::uint8_t *data = xcb_get_image_data(reply);
        for (int y = 0; y < grabbed.height(); ++y)
            std::memcpy(image.scanLine(y), data + static_cast<std::ptrdiff_t>(y) * rowBytes,
                        static_cast<std::size_t>(rowBytes));
    }
    std::free(reply);
    return image;
}
