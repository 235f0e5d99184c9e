// Times a program's launch as the user sees it, from outside through X events: from starting the
// process to the first paint that puts more than the background into a top-level window with the
// given title.
// Usage: launch_timer TITLE PROGRAM [ARGS...]; prints the milliseconds and leaves the program
// running (its process id goes to standard error), or exits 1 after 20 s without a frame.
#include "WindowFrames.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: launch_timer TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string title = argv[1];
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 2;
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!damage || !damage->present)
        return 2;
    std::free(
        xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0)
        return 2;
    std::fprintf(stderr, "%d\n", int(pid));

    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        xcb_generic_event_t *event = xcb_poll_for_event(connection);
        if (!event) {
            frames::awaitInput(connection);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            // Watch each window that appears for paint; the title is looked at once paint comes.
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            xcb_damage_create(
                connection, xcb_generate_id(connection), map->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(connection);
        } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            xcb_damage_subtract(connection, notify->damage, XCB_NONE, XCB_NONE);
            if (frames::windowName(connection, notify->drawable) == title
                && frames::painted(connection, notify->drawable)) {
                const double ms
                    = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                          .count();
                std::printf("%.1f\n", ms);
                std::free(event);
                xcb_disconnect(connection);
                return 0;
            }
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 1;
}
