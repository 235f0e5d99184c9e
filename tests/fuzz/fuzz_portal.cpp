// The desktop portal's Response signal (ua{sv}), with any value of any type under any key, as it
// reaches Quillo: sent over the session bus and delivered by Qt's bus library to a slot of that
// signature, which reads the session handle of CreateSession and the shortcuts BindShortcuts
// reports bound. Runs inside scripts/session (a private bus).
#include "BusDelivery.h"
#include "desktop/DesktopConstants.h"
#include "desktop/PortalResults.h"

#include <QDBusMetaType>

namespace {

class Receiver : public QObject
{
    Q_OBJECT

public slots:
    void response(uint, const QVariantMap &results)
    {
        PortalResults::sessionHandle(results);
        PortalResults::boundKeys(results, desktop::shortcutId);
    }
};

BusDelivery *delivery = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
    delivery = new BusDelivery(
        "fuzz_portal", QStringLiteral("Response"), new Receiver, SLOT(response(uint, QVariantMap)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return delivery->deliver("ua{sv}", data, size, "Response");
}

#include "fuzz_portal.moc"
