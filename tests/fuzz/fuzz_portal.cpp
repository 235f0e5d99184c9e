// The desktop portal's Response signal (ua{sv}), with any value of any type under any key, as it
// reaches Quillo: sent over the session bus and delivered by Qt's bus library to a slot of that
// signature, which reads the session handle of CreateSession and the shortcuts BindShortcuts
// reports bound. Runs inside scripts/session (a private bus).
#include "BusMessage.h"
#include "desktop/DesktopConstants.h"
#include "desktop/PortalResults.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>

#include <cstdio>
#include <cstdlib>

namespace {

const char *const path = "/local/quillo/Fuzz";
const char *const interface = "local.quillo.Fuzz";

class Receiver : public QObject
{
    Q_OBJECT

public:
    bool done = false;

public slots:
    void response(uint, const QVariantMap &results)
    {
        PortalResults::sessionHandle(results);
        PortalResults::boundKeys(results, desktop::shortcutId);
    }
    void finished() { done = true; }
};

Receiver *receiver = nullptr;
DBusConnection *sender = nullptr;
QByteArray destination;

void send(DBusMessage *message, const char *member)
{
    dbus_message_set_path(message, path);
    dbus_message_set_interface(message, interface);
    dbus_message_set_member(message, member);
    dbus_message_set_destination(message, destination.constData());
    dbus_connection_send(sender, message, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    receiver = new Receiver;
    if (!bus.isConnected()
        || !bus.connect(QString(), QLatin1String(path), QLatin1String(interface), QStringLiteral("Response"),
            receiver, SLOT(response(uint, QVariantMap)))
        || !bus.connect(QString(), QLatin1String(path), QLatin1String(interface), QStringLiteral("Finished"),
            receiver, SLOT(finished()))) {
        std::fprintf(stderr, "fuzz_portal: needs a session bus (run it inside scripts/session)\n");
        std::exit(1);
    }
    destination = bus.baseService().toUtf8();
    sender = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
    if (!sender)
        std::exit(1);
    dbus_connection_set_exit_on_disconnect(sender, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DBusMessage *message = busmessage::demarshal(
        "ua{sv}", QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    if (!message)
        return -1;
    send(message, "Response");
    dbus_message_unref(message);
    // Signals from one sender arrive in order: once this one is in, the Response was handled.
    DBusMessage *finished = dbus_message_new_signal(path, interface, "Finished");
    send(finished, "Finished");
    dbus_message_unref(finished);
    dbus_connection_flush(sender);
    receiver->done = false;
    while (!receiver->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return 0;
}

#include "fuzz_portal.moc"
