#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QRect>
#include <QWindow>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// The window-system calls the shell needs that Qt does not offer, on the X server Qt talks to:
// workspace and taskbar hints, activation with a real server time, the pointer and the
// compositing manager. Absent (instance() is null) on any platform other than xcb.
class X11Session
{
public:
    struct Pointer {
        QPointF position; // in Qt's logical screen coordinates
        bool primaryDown = false;
    };

    // A screen as Qt lays it out: its logical geometry, whose top-left corner is also where it
    // starts in device pixels, and its device pixel ratio.
    struct Screen {
        QRect geometry;
        qreal ratio = 1;
    };

    static X11Session *instance();
    // Qt's logical position of a device pixel of the root window: scaled about the top-left
    // corner of the screen it lies on (the first screen's when it lies on none), as Qt maps the
    // events it delivers.
    static QPointF logicalPosition(QPoint native, const QList<Screen> &screens);
    // The device pixel of the root window at a logical position: the inverse of the above.
    static QPoint nativePosition(QPointF logical, const QList<Screen> &screens);
    // Qt's screens, the primary first.
    static QList<Screen> screens();
    // The X server time at the end of a startup notification id ("…_TIME1234"), or 0.
    static uint32_t timeOf(const QString &startupId);

    xcb_connection_t *connection() const { return m_connection; }
    uint32_t root() const { return m_root; }
    uint32_t atom(const char *name);

    // Marks a window that is about to be mapped as on every workspace and out of the taskbar
    // and pager, and, when pinned, above other windows. Window managers drop these hints when a
    // window is hidden, so they are set again before each show.
    void setPanelHints(const QWindow *window, bool above);
    // Asks the window manager to keep a mapped window above others (true) or not.
    void setAbove(const QWindow *window, bool above);
    // The states the window manager reports for the window, e.g. "_NET_WM_STATE_ABOVE".
    QList<QByteArray> states(const QWindow *window);

    // A current server timestamp, for activations that did not come from an X event.
    uint32_t serverTime();
    // Records the time of the user's request on the window, so focus-stealing prevention lets a
    // window mapped after it take the focus.
    void setUserTime(const QWindow *window, uint32_t time);
    // Hands a drag with the primary button that began at native (a device pixel of the root) to
    // the window manager, which moves the window by the pointer's travel from there. False when
    // the window manager cannot.
    bool startMove(const QWindow *window, QPoint native);
    // Brings a mapped window to the front with the keyboard focus, as the user's request at time.
    void activate(const QWindow *window, uint32_t time);
    // Names the launch (startup notification id or activation token) a window answers, so the
    // window manager lets it take the focus the launch asked for.
    void setStartupId(const QWindow *window, const QString &id);
    // Tells the launcher that the launch is complete, so its busy feedback ends.
    void completeStartup(const QWindow *window, const QString &id);
    // The text of a startup notification "remove" message for id.
    static QByteArray startupRemoval(const QString &id);

    // One query for the pointer's position and the primary button.
    std::optional<Pointer> pointer();
    // Whether a compositing manager runs, so that transparency reaches the screen.
    bool compositing();
    // The selection a compositing manager owns while it runs.
    QByteArray compositorSelection() const;

private:
    X11Session(xcb_connection_t *connection, uint32_t root, int screen);
    bool wmSupports(uint32_t atom);
    void sendToRoot(uint32_t window, uint32_t type, const uint32_t (&data)[5]);

    xcb_connection_t *m_connection;
    uint32_t m_root;
    int m_screen;
    QHash<QByteArray, uint32_t> m_atoms;
    // A second connection with a window of its own, whose property changes give fresh server
    // timestamps without taking events from Qt's connection.
    xcb_connection_t *m_clock = nullptr;
    uint32_t m_clockWindow = 0;
};
