#pragma once

#include "BusMessage.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

#include <cstdio>
#include <cstdlib>

// Delivers fuzz inputs to this program's own Qt bus connection as it would receive them from a
// peer: each input a signal of a test interface sent from a second connection of libdbus's own,
// followed by "Finished". Signals from one sender arrive in order, so once Finished is in, the
// input was handled. Needs a session bus (scripts/session).
class BusDelivery : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *path = "/local/quillo/Fuzz";
    static constexpr const char *interface = "local.quillo.Fuzz";

    // Connects member to receiver's slot, or ends the program, naming target, without a bus.
    BusDelivery(const char *target, const QString &member, QObject *receiver, const char *slot)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()
            || !bus.connect(QString(), QLatin1String(path), QLatin1String(interface), member, receiver, slot)
            || !bus.connect(QString(), QLatin1String(path), QLatin1String(interface),
                QStringLiteral("Finished"), this, SLOT(finish()))) {
            std::fprintf(stderr, "%s: needs a session bus (run it inside scripts/session)\n", target);
            std::exit(1);
        }
        m_destination = bus.baseService().toUtf8();
        m_sender = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
        if (!m_sender)
            std::exit(1);
        dbus_connection_set_exit_on_disconnect(m_sender, false);
    }

    // Sends body, a value of signature, as the signal member and waits until it was handled; -1
    // (libFuzzer's "not an input") when it is no valid value of that signature.
    int deliver(const QByteArray &signature, const uint8_t *data, size_t size, const char *member)
    {
        DBusMessage *message = busmessage::demarshal(
            signature, QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
        if (!message)
            return -1;
        send(message, member);
        DBusMessage *finished = dbus_message_new_signal(path, interface, "Finished");
        send(finished, "Finished");
        dbus_connection_flush(m_sender);
        m_finished = false;
        while (!m_finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return 0;
    }

private slots:
    void finish() { m_finished = true; }

private:
    void send(DBusMessage *message, const char *member)
    {
        dbus_message_set_path(message, path);
        dbus_message_set_interface(message, interface);
        dbus_message_set_member(message, member);
        dbus_message_set_destination(message, m_destination.constData());
        dbus_connection_send(m_sender, message, nullptr);
        dbus_message_unref(message);
    }

    DBusConnection *m_sender = nullptr;
    QByteArray m_destination;
    bool m_finished = false;
};
