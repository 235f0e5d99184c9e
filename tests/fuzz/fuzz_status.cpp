// Spotify's answer to GetAll on the Player interface (a{sv}), with any value of any type under
// any key, keys missing or surplus, as it reaches Quillo: sent over the session bus and read by
// Qt's bus library, then made plain values and the player's status as a reply or an announcement
// is, and the track id SetPosition would take from it. Runs inside scripts/session (a private bus).
#include "BusDelivery.h"
#include "playback/BusValues.h"
#include "playback/MprisRequest.h"
#include "playback/PlayerStatus.h"

#include <QDBusMessage>

#include <cmath>
#include <cstdlib>

namespace {

class Receiver : public QObject
{
    Q_OBJECT

public slots:
    void properties(const QDBusMessage &message)
    {
        const QVariantMap properties = BusValues::plain(message.arguments().value(0)).toMap();
        const PlayerStatus status = PlayerStatus::read(properties);
        // What the status holds is a number the panel can show.
        if (!(status.duration >= 1) || !std::isfinite(status.duration) || !std::isfinite(status.position)
            || !std::isfinite(status.volume))
            std::abort();
        const QString trackId = properties.value(QStringLiteral("Metadata"))
                                    .toMap()
                                    .value(QStringLiteral("mpris:trackid"))
                                    .toString();
        mpris::isObjectPath(trackId);
    }
};

BusDelivery *delivery = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    delivery = new BusDelivery(
        "fuzz_status", QStringLiteral("Properties"), new Receiver, SLOT(properties(QDBusMessage)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return delivery->deliver("a{sv}", data, size, "Properties");
}

#include "fuzz_status.moc"
