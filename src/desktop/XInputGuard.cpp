/*
 * Inspects native events before Qt does and drops XInput device changes that concern a device
 * whose master Qt does not know. The constructor installs the filter only where the extension is
 * present, and an m_opcode of zero records that it was not. A suspect event costs one query to the
 * server, whose answer is compared with Qt's own device list.
 */
#include "XInputGuard.h"

#include <QCoreApplication>
#include <QInputDevice>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

XInputGuard::XInputGuard(xcb_connection_t *connection)
    : m_connection(connection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return;
    m_opcode = extension->major_opcode;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XInputGuard::~XInputGuard()
{
    if (m_opcode && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XInputGuard::qtKnowsDevice(int id)
{
    const QList<const QInputDevice *> devices = QInputDevice::devices();
    return std::any_of(devices.begin(), devices.end(),
        [id](const QInputDevice *device) { return device->systemId() == id; });
}

bool XInputGuard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto *generic = static_cast<const xcb_ge_generic_event_t *>(message);
    // Event numbers are only unique within an extension, so the opcode has to match as well.
    if (generic->extension != m_opcode || generic->event_type != XCB_INPUT_DEVICE_CHANGED)
        return false;
    const auto *changed = static_cast<const xcb_input_device_changed_event_t *>(message);
    // A device Qt already knows is only updated; a new one is set up, and that needs its master.
    if (changed->reason != XCB_INPUT_CHANGE_REASON_DEVICE_CHANGE || qtKnowsDevice(changed->deviceid))
        return false;
    // This blocks until the server answers, but only for a changed device that Qt does not know
    // yet.
    const std::unique_ptr<xcb_input_xi_query_device_reply_t, decltype(&std::free)> reply(
        xcb_input_xi_query_device_reply(
            m_connection, xcb_input_xi_query_device(m_connection, changed->sourceid), nullptr),
        &std::free);
    // With no description the master cannot be checked, so the event is dropped.
    if (!reply || reply->num_infos <= 0)
        return true;
    const xcb_input_xi_device_info_t *device = xcb_input_xi_query_device_infos_iterator(reply.get()).data;
    const bool slave = device->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER
        || device->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD;
    // For a slave, attachment is its master's id: one attached to master 2 passes only if Qt knows
    // device 2. Anything but a slave is dropped.
    return !slave || !qtKnowsDevice(device->attachment);
}
