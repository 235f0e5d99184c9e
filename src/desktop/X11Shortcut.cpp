/*
 * Grabs Alt+Space on the root window and emits activated for the presses that m_presses accepts
 * while Alt is down. grab() reads the server's keyboard and modifier mappings to find the keycodes
 * and masks, requests every combination, and installs the object as a native event filter only
 * once none was refused. From then on the filter feeds key and focus events to m_presses. The
 * stored keycodes and modifiers are what ungrab() later releases, so they have to match what was
 * grabbed.
 */
#include "X11Shortcut.h"

#include "X11Session.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr uint32_t spaceKeysym = 0x0020;
constexpr uint32_t altLeftKeysym = 0xffe9;
constexpr uint32_t altRightKeysym = 0xffea;
constexpr uint32_t numLockKeysym = 0xff7f;

// A copy of the server's mapping as a flat table, with perKeycode entries for each keycode in
// turn, starting at first. With first 8 and perKeycode 7, index 15 belongs to keycode 8 + 15 / 7 =
// 10.
struct Keymap {
    QList<uint8_t> keycodesOf(uint32_t keysym) const
    {
        QList<uint8_t> found;
        for (int i = 0; i < keysyms.size(); ++i) {
            if (keysyms[i] == keysym)
                found.append(uint8_t(first + i / perKeycode));
        }
        return found;
    }

    uint8_t first = 0;
    int perKeycode = 1;
    QList<uint32_t> keysyms;
};

// Waits for the server's reply. Without one the table stays empty, so every lookup finds nothing
// and grab() returns false.
Keymap keymap(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    Keymap map;
    map.first = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 make 248, which still fits in eight bits.
    const uint8_t count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr),
        &std::free);
    if (!reply)
        return map;
    // keycodesOf() divides by this, so it must not be zero.
    map.perKeycode = std::max<int>(1, reply->keysyms_per_keycode);
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    map.keysyms = QList<uint32_t>(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
    return map;
}

// The modifier mask (Mod1 to Mod5) whose keys include one of keycodes, or 0.
uint16_t modifierOf(xcb_connection_t *connection, const QList<uint8_t> &keycodes)
{
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr),
        &std::free);
    if (!reply)
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    // The first three rows are Shift, Lock and Control, so the search begins at Mod1: row 3 gives
    // 1 << 3 = 8, row 7 gives 128.
    for (int modifier = 3; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            if (keycodes.contains(codes[modifier * perModifier + k]))
                return uint16_t(1 << modifier);
        }
    }
    return 0;
}

} // namespace

X11Shortcut::X11Shortcut(QObject *parent)
    : QObject(parent)
{ }

X11Shortcut::~X11Shortcut()
{
    ungrab();
}

bool X11Shortcut::grab()
{
    X11Session *x11 = X11Session::instance();
    if (!x11)
        return false;
    xcb_connection_t *connection = x11->connection();
    const Keymap map = keymap(connection);
    m_keycodes = map.keycodesOf(spaceKeysym);
    m_alt = modifierOf(connection, map.keycodesOf(altLeftKeysym) + map.keycodesOf(altRightKeysym));
    if (m_keycodes.isEmpty() || !m_alt)
        return false;
    const uint16_t numLock = modifierOf(connection, map.keycodesOf(numLockKeysym));
    // A grab matches the modifier state exactly, so each lock key needs combinations of its own.
    // With Alt on 8 and NumLock on 16, the masks are 8, 10, 24 and 26.
    m_modifiers = {m_alt, uint16_t(m_alt | XCB_MOD_MASK_LOCK)};
    if (numLock)
        m_modifiers += {uint16_t(m_alt | numLock), uint16_t(m_alt | numLock | XCB_MOD_MASK_LOCK)};

    // All requests go out before any is checked, which saves waiting on the server for each grab
    // in turn.
    QList<xcb_void_cookie_t> cookies;
    for (uint8_t keycode : std::as_const(m_keycodes)) {
        for (uint16_t modifiers : std::as_const(m_modifiers))
            // Reported on the root window even while one of our own windows has the focus.
            cookies.append(xcb_grab_key_checked(connection, false, x11->root(), modifiers, keycode,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Another client holds Alt+Space: release the combinations that did register.
        ungrab();
        return false;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

// Empty m_modifiers means nothing is held, so a repeated call, or the destructor after one, sends
// no request.
void X11Shortcut::ungrab()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    X11Session *x11 = X11Session::instance();
    if (!x11 || m_modifiers.isEmpty())
        return;
    for (uint8_t keycode : std::as_const(m_keycodes)) {
        for (uint16_t modifiers : std::as_const(m_modifiers))
            xcb_ungrab_key(x11->connection(), keycode, x11->root(), modifiers);
    }
    // Ungrabbing has no reply to wait for, so without a flush the requests could linger in the
    // output buffer while the keys stay held.
    xcb_flush(x11->connection());
    m_modifiers.clear();
}

bool X11Shortcut::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events another client sent, so it is masked off before comparing
    // types.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
        // A grab starting or ending leaves the focus where it was.
        const uint8_t mode = reinterpret_cast<const xcb_focus_in_event_t *>(event)->mode;
        if (mode != XCB_NOTIFY_MODE_GRAB && mode != XCB_NOTIFY_MODE_UNGRAB)
            m_presses.focusMoved();
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (!m_keycodes.contains(key->detail))
        return false;
    // Events from the grab name the root as their window; those delivered to a focused window of
    // ours name that window and are left to Qt.
    const bool onRoot = key->event == X11Session::instance()->root();
    if (type == XCB_KEY_RELEASE) {
        // Heard wherever it is delivered: after a show it may go to the panel, not to the grab.
        m_presses.release(key->time);
        return onRoot;
    }
    if (!onRoot)
        return false;
    // press() comes first in the condition so that m_presses hears of the press even when Alt is
    // not down.
    if (m_presses.press(key->time) && (key->state & m_alt))
        emit activated(key->time);
    return true;
}
