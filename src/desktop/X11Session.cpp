/*
 * Talks to the X server and the window manager directly through xcb, for what a panel needs beyond
 * Qt: window hints, activation, moves, startup notification, pointer and compositor queries.
 * Requests go over Qt's own connection, except that serverTime() keeps a second one to wait on.
 * Properties are written straight onto the window, while changes the window manager decides on are
 * sent as client messages through sendToRoot(). Atoms are looked up by name through atom(), which
 * remembers them. Queries wait for the server's answer, so each costs a round trip.
 */
#include "X11Session.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb allocates replies with malloc, so they are released with free and not delete.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A failed request gives a null reply, which becomes an empty Reply; callers test for it before
// reading.
template <typename T> Reply<T> reply(T *value)
{
    return Reply<T>(value, &std::free);
}

constexpr uint32_t stateRemove = 0;
constexpr uint32_t stateAdd = 1;
// Source indication "application" in _NET_ACTIVE_WINDOW and _NET_WM_STATE requests.
constexpr uint32_t fromApplication = 1;
// The _NET_WM_DESKTOP value that puts a window on every desktop.
constexpr uint32_t allDesktops = 0xFFFFFFFF;

// Walks to the screen with this number, counted from 0. Past the last screen the iterator runs out
// and the result is null: number 2 on a server with one screen stops after one step with rem at 0.
xcb_screen_t *screenOf(xcb_connection_t *connection, int number)
{
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0 && i < number; ++i)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data : nullptr;
}

} // namespace

// The outcome is settled at the first call, null included, so that call must come after
// QGuiApplication is up. The session is kept until the program ends.
X11Session *X11Session::instance()
{
    static X11Session *session = []() -> X11Session * {
        const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return nullptr;
        int screen = 0;
        char *host = nullptr;
        int display = 0;
        // With no name given, xcb parses DISPLAY: ":0.1" gives screen 1. If it cannot be parsed,
        // screen stays 0 and host was not allocated.
        if (xcb_parse_display(nullptr, &host, &display, &screen))
            std::free(host);
        const xcb_screen_t *data = screenOf(x11->connection(), screen);
        return data ? new X11Session(x11->connection(), data->root, screen) : nullptr;
    }();
    return session;
}

// Qt leaves a screen's origin in device pixels and scales only the distances within it. For a
// 1280x720 screen at (1920, 0) with ratio 2, the device rectangle is 2560x1440 at the same origin,
// and native (2920, 400) becomes (1920 + 1000 / 2, 400 / 2) = (2420, 200).
QPointF X11Session::logicalPosition(QPoint native, const QList<Screen> &screens)
{
    if (screens.isEmpty())
        return native;
    const auto devicePixels = [](const Screen &screen) {
        return QRect(screen.geometry.topLeft(), (QSizeF(screen.geometry.size()) * screen.ratio).toSize());
    };
    const auto on = std::find_if(screens.begin(), screens.end(),
        [&](const Screen &screen) { return devicePixels(screen).contains(native); });
    // A point on no screen is converted with the first screen's origin and ratio; screens() puts
    // the primary there.
    const Screen &screen = on != screens.end() ? *on : screens.constFirst();
    const QPointF origin = screen.geometry.topLeft();
    return origin + (QPointF(native) - origin) / screen.ratio;
}

// The inverse of logicalPosition(), matched against the logical rectangles and rounded to whole
// pixels: (2420, 200) on that same screen gives (1920 + 500 * 2, 200 * 2) = (2920, 400).
QPoint X11Session::nativePosition(QPointF logical, const QList<Screen> &screens)
{
    if (screens.isEmpty())
        return logical.toPoint();
    const auto on = std::find_if(screens.begin(), screens.end(),
        [&](const Screen &screen) { return QRectF(screen.geometry).contains(logical); });
    const Screen &screen = on != screens.end() ? *on : screens.constFirst();
    const QPointF origin = screen.geometry.topLeft();
    return (origin + (logical - origin) * screen.ratio).toPoint();
}

// The primary screen goes first whatever its place in Qt's list, because both conversions fall
// back on the first entry.
QList<X11Session::Screen> X11Session::screens()
{
    QList<Screen> found;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const Screen entry{screen->geometry(), screen->devicePixelRatio()};
        if (screen == primary)
            found.prepend(entry);
        else
            found.append(entry);
    }
    return found;
}

// Startup ids may end in the time of the user's action: "x_TIME12345" gives 12345. No such ending,
// or a number beyond 32 bits, gives 0.
uint32_t X11Session::timeOf(const QString &startupId)
{
    static const QRegularExpression time(QStringLiteral("_TIME([0-9]{1,10})$"));
    const QRegularExpressionMatch match = time.match(startupId);
    const qulonglong value = match.hasMatch() ? match.captured(1).toULongLong() : 0;
    return value <= 0xFFFFFFFFull ? uint32_t(value) : 0;
}

X11Session::X11Session(xcb_connection_t *connection, uint32_t root, int screen)
    : m_connection(connection)
    , m_root(root)
    , m_screen(screen)
{ }

// Asks the server once per name and caches the answer. A failed request is cached too, as
// XCB_ATOM_NONE, and is not tried again.
uint32_t X11Session::atom(const char *name)
{
    const QByteArray key(name);
    if (auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    auto answer = reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, false, uint16_t(key.size()), name), nullptr));
    const uint32_t value = answer ? answer->atom : uint32_t(XCB_ATOM_NONE);
    m_atoms.insert(key, value);
    return value;
}

// Writes the initial state straight into the properties, replacing what they held. That suits a
// window not yet mapped; once it is mapped the window manager owns its state, and setAbove() asks
// for the change instead.
void X11Session::setPanelHints(const QWindow *window, bool above)
{
    const uint32_t id = uint32_t(window->winId());
    QList<uint32_t> states = {
        atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER"), atom("_NET_WM_STATE_STICKY")};
    if (above)
        states.append(atom("_NET_WM_STATE_ABOVE"));
    // Qt adds its own states to these when it maps the window.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
        uint32_t(states.size()), states.constData());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
        32, 1, &allDesktops);
    xcb_flush(m_connection);
}

void X11Session::setAbove(const QWindow *window, bool above)
{
    // The fields are the action, the state to change, no second state, the source indication and
    // an unused one.
    sendToRoot(uint32_t(window->winId()), atom("_NET_WM_STATE"),
        {above ? stateAdd : stateRemove, atom("_NET_WM_STATE_ABOVE"), 0, fromApplication, 0});
}

QList<QByteArray> X11Session::states(const QWindow *window)
{
    QList<QByteArray> names;
    auto answer = reply(xcb_get_property_reply(m_connection,
        xcb_get_property(
            m_connection, false, uint32_t(window->winId()), atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr));
    // A window without the property answers with format 0, which ends here as an empty list.
    if (!answer || answer->format != 32)
        return names;
    const auto *atoms = static_cast<const uint32_t *>(xcb_get_property_value(answer.get()));
    // The length is in bytes and each atom takes 4. Every name costs a round trip of its own.
    for (int i = 0; i < xcb_get_property_value_length(answer.get()) / 4; ++i) {
        auto name = reply(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atoms[i]), nullptr));
        if (name)
            names.append(
                QByteArray(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get())));
    }
    return names;
}

uint32_t X11Session::serverTime()
{
    // A connection of its own lets the loop below block and discard events without taking any
    // meant for Qt. It is opened once and kept, even when it failed, so later calls then end at
    // the check below.
    if (!m_clock) {
        int screen = 0;
        m_clock = xcb_connect(nullptr, &screen);
        const xcb_screen_t *data = xcb_connection_has_error(m_clock) ? nullptr : screenOf(m_clock, screen);
        if (!data)
            return XCB_CURRENT_TIME;
        m_clockWindow = xcb_generate_id(m_clock);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_clock, XCB_COPY_FROM_PARENT, m_clockWindow, data->root, -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    if (xcb_connection_has_error(m_clock) || !m_clockWindow)
        return XCB_CURRENT_TIME;
    // Appending nothing to a property still makes the server report the change, stamped with now.
    xcb_change_property(
        m_clock, XCB_PROP_MODE_APPEND, m_clockWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(m_clock);
    // Each call causes one property change and consumes events up to its notification, so no old
    // timestamp is left for the next call. The wait ends with null if the connection breaks.
    while (auto *event = xcb_wait_for_event(m_clock)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            return reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
    }
    return XCB_CURRENT_TIME;
}

void X11Session::setUserTime(const QWindow *window, uint32_t time)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, uint32_t(window->winId()),
        atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &time);
    xcb_flush(m_connection);
}

void X11Session::activate(const QWindow *window, uint32_t time)
{
    const uint32_t id = uint32_t(window->winId());
    // Set before the request, so that a window manager weighing the activation against the user's
    // last action finds this time already on the window.
    setUserTime(window, time);
    if (wmSupports(atom("_NET_ACTIVE_WINDOW"))) {
        sendToRoot(id, atom("_NET_ACTIVE_WINDOW"), {fromApplication, time, XCB_NONE, 0, 0});
    } else {
        // Without a window manager the window raises itself and takes the focus directly.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // The server ignores the request if time is older than the last focus change, and refuses
        // it for a window that is not viewable. Should the window vanish later, the focus reverts
        // to its parent.
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, id, time);
    }
    xcb_flush(m_connection);
}

// Hands a drag with the left button to the window manager; false means it does not offer this and
// the caller has to move the window itself. native is in root coordinates, and a negative one
// travels as its two's complement: -5 as 0xFFFFFFFB.
bool X11Session::startMove(const QWindow *window, QPoint native)
{
    const uint32_t moveResize = atom("_NET_WM_MOVERESIZE");
    if (!wmSupports(moveResize))
        return false;
    // The window manager takes the pointer over from the grab the press gave this client.
    constexpr uint32_t move = 8;
    xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
    sendToRoot(uint32_t(window->winId()), moveResize,
        {uint32_t(native.x()), uint32_t(native.y()), move, XCB_BUTTON_INDEX_1, fromApplication});
    return true;
}

void X11Session::setStartupId(const QWindow *window, const QString &id)
{
    const QByteArray value = id.toUtf8();
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, uint32_t(window->winId()),
        atom("_NET_STARTUP_ID"), atom("UTF8_STRING"), 8, uint32_t(value.size()), value.constData());
    xcb_flush(m_connection);
}

QByteArray X11Session::startupRemoval(const QString &id)
{
    QByteArray quoted = id.toUtf8();
    // Backslashes are doubled first; the other way round, those added before the quotes would be
    // doubled as well.
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return "remove: ID=\"" + quoted + '"';
}

void X11Session::completeStartup(const QWindow *window, const QString &id)
{
    // The message goes to the root window in pieces of 20 bytes, ending with its NUL.
    QByteArray message = startupRemoval(id);
    // The NUL tells the receiver where the text ends, so it has to be counted in the pieces.
    message.append('\0');
    uint32_t type = atom("_NET_STARTUP_INFO_BEGIN");
    // An id of 30 plain characters makes 11 + 32 + 1 = 44 bytes, sent as pieces of 20, 20 and 4.
    // The zeroed event pads the last one.
    for (qsizetype offset = 0; offset < message.size(); offset += 20) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = uint32_t(window->winId());
        event.type = type;
        std::memcpy(
            event.data.data8, message.constData() + offset, std::min<qsizetype>(20, message.size() - offset));
        xcb_send_event(m_connection, false, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE,
            reinterpret_cast<const char *>(&event));
        // Only the first piece carries the BEGIN type; the rest are marked as its continuation.
        type = atom("_NET_STARTUP_INFO");
    }
    xcb_flush(m_connection);
}

std::optional<X11Session::Pointer> X11Session::pointer()
{
    auto answer
        = reply(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!answer)
        return std::nullopt;
    // The server reports root coordinates in device pixels, while callers get Qt's logical ones.
    // The flag tells whether the left button is down.
    return Pointer{logicalPosition(QPoint(answer->root_x, answer->root_y), screens()),
        bool(answer->mask & XCB_BUTTON_MASK_1)};
}

// Each X screen has its own compositor selection: screen 0 gives "_NET_WM_CM_S0".
QByteArray X11Session::compositorSelection() const
{
    return "_NET_WM_CM_S" + QByteArray::number(m_screen);
}

// A running compositor owns the selection. The owner is asked for at each call, so one that starts
// or quits meanwhile is noticed.
bool X11Session::compositing()
{
    auto answer = reply(xcb_get_selection_owner_reply(m_connection,
        xcb_get_selection_owner(m_connection, atom(compositorSelection().constData())), nullptr));
    return answer && answer->owner != XCB_NONE;
}

// Looks for the atom in the list the window manager publishes on the root window, read anew each
// time since the window manager can be replaced. At most 1024 atoms are fetched; no list means no
// support.
bool X11Session::wmSupports(uint32_t wanted)
{
    auto answer = reply(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, false, m_root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 1024),
        nullptr));
    if (!answer || answer->format != 32)
        return false;
    const auto *atoms = static_cast<const uint32_t *>(xcb_get_property_value(answer.get()));
    const int count = xcb_get_property_value_length(answer.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// window is the one the message is about, though the event itself is delivered to the root. The
// array reference fixes the size at five values, exactly the 20 bytes a message holds.
void X11Session::sendToRoot(uint32_t window, uint32_t type, const uint32_t (&data)[5])
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    // The window manager listens on the root with these two masks, which is how the message
    // reaches it.
    xcb_send_event(m_connection, false, m_root,
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}
