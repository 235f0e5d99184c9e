// Times how soon a window already running comes back as the user sees it, from outside through X
// events, with the input made here through XTEST so the clock starts at the input itself:
// - shortcut: from pressing Alt+Space to the first paint of the shown window (a top-level window
//   with the given title) that holds more than one colour; Alt+Space again hides it before the
//   next round. A window shown at the start is hidden first.
// - hover: from moving the pointer onto the folded window to the first paint, after the window
//   grew, that puts more than one colour below the folded height; the pointer then leaves and the
//   round ends once the window is back to its folded size.
// Usage: show_timer shortcut|hover TITLE ROUNDS; prints each round's milliseconds on a line of
// its own, or exits 1 when the window does not answer within 5 s (20 s for it to appear).
#include "WindowFrames.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr xcb_keysym_t spaceKeysym = 0x0020;
constexpr xcb_keysym_t altLeftKeysym = 0xffe9;
// Quillo takes a press that follows the one before too closely, after a focus change, for the
// key repeating; a second between presses is well clear of that.
constexpr auto pressSpacing = 1s;
constexpr auto settle = 300ms;
constexpr auto answerLimit = 5s;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Timer
{
public:
    bool open(const std::string &title)
    {
        m_title = title;
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        const xcb_query_extension_reply_t *test = xcb_get_extension_data(m_connection, &xcb_test_id);
        if (!damage || !damage->present || !test || !test->present)
            return false;
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_screen->root, XCB_CW_EVENT_MASK, &mask);

        // Windows that exist already; those mapped later are looked at as they map.
        const auto tree = frames::owned(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_screen->root), nullptr));
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const auto attributes = frames::owned(xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                consider(children[i]);
        }
        m_space = keycodeOf(spaceKeysym);
        m_alt = keycodeOf(altLeftKeysym);
        xcb_flush(m_connection);
        return m_space && m_alt;
    }

    ~Timer()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // The window with the title, once it shows; none after 20 s.
    xcb_window_t shown()
    {
        if (!m_window)
            until([](const xcb_generic_event_t *) { return false; }, 20s, [this] { return m_window != 0; });
        return m_window;
    }

    xcb_rectangle_t geometry() const
    {
        const auto reply = frames::owned(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr));
        return reply ? xcb_rectangle_t{reply->x, reply->y, reply->width, reply->height} : xcb_rectangle_t{};
    }

    // Alt+Space, pressed and released as a quick hand does; the time the space key went down.
    Clock::time_point pressShortcut()
    {
        fake(XCB_KEY_PRESS, m_alt);
        const Clock::time_point start = Clock::now();
        fake(XCB_KEY_PRESS, m_space);
        fake(XCB_KEY_RELEASE, m_space);
        fake(XCB_KEY_RELEASE, m_alt);
        xcb_flush(m_connection);
        return start;
    }

    Clock::time_point movePointer(int16_t x, int16_t y)
    {
        const Clock::time_point start = Clock::now();
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_screen->root, x, y, 0);
        xcb_flush(m_connection);
        return start;
    }

    // A spot on the screen far from the window: the corner across from it.
    xcb_point_t away() const
    {
        const xcb_rectangle_t frame = geometry();
        const bool right = frame.x + frame.width / 2 > m_screen->width_in_pixels / 2;
        const bool bottom = frame.y + frame.height / 2 > m_screen->height_in_pixels / 2;
        return {int16_t(right ? 20 : m_screen->width_in_pixels - 20),
            int16_t(bottom ? 20 : m_screen->height_in_pixels - 20)};
    }

    bool waitMapped()
    {
        return until([this](const xcb_generic_event_t *event) {
            return type(event) == XCB_MAP_NOTIFY
                && reinterpret_cast<const xcb_map_notify_event_t *>(event)->window == m_window;
        });
    }

    bool waitUnmapped()
    {
        return until([this](const xcb_generic_event_t *event) {
            return type(event) == XCB_UNMAP_NOTIFY
                && reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window == m_window;
        });
    }

    // Waits for the window to take a size for which sized says yes.
    template <typename Sized> bool waitConfigured(Sized sized)
    {
        return until([&](const xcb_generic_event_t *event) {
            const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            return type(event) == XCB_CONFIGURE_NOTIFY && configure->window == m_window
                && sized(configure->width, configure->height);
        });
    }

    // Waits for a paint of the window that leaves more than one colour from firstRow down.
    bool waitPainted(int firstRow = 0)
    {
        return until([&](const xcb_generic_event_t *event) {
            return type(event) == m_damageEvent
                && reinterpret_cast<const xcb_damage_notify_event_t *>(event)->drawable == m_window
                && frames::painted(m_connection, m_window, firstRow);
        });
    }

private:
    static uint8_t type(const xcb_generic_event_t *event) { return event->response_type & 0x7f; }

    void fake(uint8_t type, xcb_keycode_t keycode)
    {
        xcb_test_fake_input(m_connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    xcb_keycode_t keycodeOf(xcb_keysym_t keysym) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const uint8_t count = setup->max_keycode - setup->min_keycode + 1;
        const auto reply = frames::owned(xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr));
        if (!reply || !reply->keysyms_per_keycode)
            return 0;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(reply.get()); ++i) {
            if (keysyms[i] == keysym)
                return xcb_keycode_t(setup->min_keycode + i / reply->keysyms_per_keycode);
        }
        return 0;
    }

    // Follows the first window with the title to map, watching it for paint.
    void consider(xcb_window_t window)
    {
        if (m_window || frames::windowName(m_connection, window) != m_title)
            return;
        m_window = window;
        xcb_damage_create(
            m_connection, xcb_generate_id(m_connection), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(m_connection);
    }

    // Handles X events until done accepts one (or enough, after any event) or the limit passes.
    template <typename Done, typename Enough = bool (*)()>
    bool until(Done done, Clock::duration limit = answerLimit, Enough enough = [] { return false; })
    {
        const Clock::time_point deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            const auto event = frames::owned(xcb_poll_for_event(m_connection));
            if (!event) {
                if (xcb_connection_has_error(m_connection))
                    return false;
                frames::awaitInput(m_connection);
                continue;
            }
            if (type(event.get()) == XCB_MAP_NOTIFY) {
                consider(reinterpret_cast<const xcb_map_notify_event_t *>(event.get())->window);
            } else if (type(event.get()) == m_damageEvent) {
                // Sent at once: until the damage is taken away, the server reports no more paint.
                xcb_damage_subtract(m_connection,
                    reinterpret_cast<const xcb_damage_notify_event_t *>(event.get())->damage, XCB_NONE,
                    XCB_NONE);
                xcb_flush(m_connection);
            }
            if (done(event.get()) || enough())
                return true;
        }
        return false;
    }

    std::string m_title;
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    uint8_t m_damageEvent = 0;
    xcb_window_t m_window = 0;
    xcb_keycode_t m_space = 0;
    xcb_keycode_t m_alt = 0;
};

int fail(const char *what)
{
    std::fprintf(stderr, "show_timer: %s\n", what);
    return 1;
}

void pauseUntil(Clock::time_point when)
{
    std::this_thread::sleep_until(when);
}

int shortcutRounds(Timer &timer, int rounds)
{
    if (!timer.shown())
        return fail("no window with the title showed");
    const Clock::time_point hid = timer.pressShortcut();
    if (!timer.waitUnmapped())
        return fail("the first Alt+Space did not hide the window");
    pauseUntil(hid + pressSpacing);
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point pressed = timer.pressShortcut();
        if (!timer.waitMapped() || !timer.waitPainted())
            return fail("Alt+Space did not show a painted window");
        std::printf("%.1f\n", msSince(pressed));
        std::fflush(stdout);
        pauseUntil(pressed + pressSpacing);
        const Clock::time_point hidden = timer.pressShortcut();
        if (!timer.waitUnmapped())
            return fail("Alt+Space did not hide the window");
        pauseUntil(std::max(Clock::now() + settle, hidden + pressSpacing));
    }
    return 0;
}

int hoverRounds(Timer &timer, int rounds)
{
    if (!timer.shown())
        return fail("no window with the title showed");
    const xcb_point_t away = timer.away();
    timer.movePointer(away.x, away.y);
    // Long enough for a window that folds once the pointer has left to have folded.
    std::this_thread::sleep_for(2s);
    const xcb_rectangle_t folded = timer.geometry();
    const auto grown
        = [&](uint16_t width, uint16_t height) { return width > folded.width || height > folded.height; };
    const auto foldedAgain
        = [&](uint16_t width, uint16_t height) { return width == folded.width && height == folded.height; };
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point moved
            = timer.movePointer(int16_t(folded.x + folded.width / 2), int16_t(folded.y + folded.height / 2));
        if (!timer.waitConfigured(grown) || !timer.waitPainted(folded.height))
            return fail("the pointer on the window did not unfold it");
        std::printf("%.1f\n", msSince(moved));
        std::fflush(stdout);
        timer.movePointer(away.x, away.y);
        if (!timer.waitConfigured(foldedAgain))
            return fail("the window did not fold after the pointer left");
        std::this_thread::sleep_for(settle);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc == 4 ? argv[1] : "";
    const int rounds = argc == 4 ? std::atoi(argv[3]) : 0;
    if ((mode != "shortcut" && mode != "hover") || rounds <= 0) {
        std::fprintf(stderr, "usage: show_timer shortcut|hover TITLE ROUNDS\n");
        return 2;
    }
    Timer timer;
    if (!timer.open(argv[2]))
        return 2;
    return mode == "shortcut" ? shortcutRounds(timer, rounds) : hoverRounds(timer, rounds);
}
