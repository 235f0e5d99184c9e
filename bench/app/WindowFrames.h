#pragma once

// What the timers read of a window through X: its title, and whether it holds a frame of the
// program's rather than what the X server fills a window with.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/select.h>

namespace frames {

// Waits up to 20 ms for the X connection to have something to read.
inline void awaitInput(xcb_connection_t *connection)
{
    const int fd = xcb_get_file_descriptor(connection);
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    timeval wait{0, 20'000};
    select(fd + 1, &fds, nullptr, nullptr, &wait);
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> owned(T *reply)
{
    return Reply<T>(reply, &std::free);
}

inline std::string windowName(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(connection, 0, 12, "_NET_WM_NAME");
    const auto atom = owned(xcb_intern_atom_reply(connection, atomCookie, nullptr));
    for (const xcb_atom_t property :
        {atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE), xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        if (property == XCB_ATOM_NONE)
            continue;
        const auto cookie
            = xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        const auto reply = owned(xcb_get_property_reply(connection, cookie, nullptr));
        if (reply && xcb_get_property_value_length(reply.get()) > 0)
            return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                xcb_get_property_value_length(reply.get()));
    }
    return {};
}

// Whether the window, from row firstRow down, shows more than one colour: the X server clears a
// new or newly grown window to one colour, which is not yet a frame of the program's.
inline bool painted(xcb_connection_t *connection, xcb_window_t window, int firstRow = 0)
{
    const auto geometry
        = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry || geometry->depth < 24 || firstRow >= geometry->height)
        return false;
    const auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, int16_t(firstRow),
        geometry->width, uint16_t(geometry->height - firstRow), ~0u);
    const auto image = owned(xcb_get_image_reply(connection, cookie, nullptr));
    if (!image)
        return false;
    const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image.get()));
    const int count = xcb_get_image_data_length(image.get()) / 4;
    for (int i = 1; i < count; ++i) {
        if (pixels[i] != pixels[0])
            return true;
    }
    return false;
}

} // namespace frames
