/*
 * Asks XFixes to report owner changes of the compositor selection and turns those X events into a
 * signal. The constructor stores the extension's event base and the selection's atom, and the
 * native event filter compares incoming events with both. Without an X11 session or XFixes no
 * filter is installed, so the signal never fires.
 */
#include "CompositorWatch.h"

#include "X11Session.h"

#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

CompositorWatch::CompositorWatch(QObject *parent)
    : QObject(parent)
{
    X11Session *x11 = X11Session::instance();
    if (!x11)
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    // XFixes wants the version negotiated before its other requests; the reply's content is not
    // needed, so it is freed at once.
    std::free(xcb_xfixes_query_version_reply(connection,
        xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    m_firstEvent = xfixes->first_event;
    m_selection = x11->atom(x11->compositorSelection().constData());
    xcb_xfixes_select_selection_input(connection, x11->root(), m_selection,
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // No reply is awaited after the selection request, so it could otherwise linger in xcb's
    // output buffer.
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CompositorWatch::~CompositorWatch()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CompositorWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events made by SendEvent; the rest is the event number.
    if ((event->response_type & 0x7f) != m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notify->selection == m_selection)
        emit changed(notify->owner != XCB_NONE);
    // Qt follows the same selection for its own purposes.
    return false;
}
