#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>

struct xcb_connection_t;

// Keeps Qt's X input code away from a pointer device it cannot place. When the X server says a
// device it has not announced before changed, Qt 6's xcb plugin sets the device up at once and
// reads the seat of the device's master without checking that it knows the master; under
// Xwayland (KWin 6.3's virtual pointer) that master is one Qt has not registered, and Qt crashes.
// Such an event is dropped: nothing is lost, since Qt sets a device up again when the X server
// announces it in the device hierarchy. Every other input event passes untouched.
class XInputGuard : public QAbstractNativeEventFilter
{
public:
    // Installs itself on the application while it lives; does nothing where X has no XInput 2.
    explicit XInputGuard(xcb_connection_t *connection);
    ~XInputGuard() override;
    XInputGuard(const XInputGuard &) = delete;
    XInputGuard &operator=(const XInputGuard &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // Whether Qt can set up a device attached to this master: Qt knows the master.
    static bool qtKnowsDevice(int id);

private:
    xcb_connection_t *m_connection;
    uint8_t m_opcode = 0;
};
