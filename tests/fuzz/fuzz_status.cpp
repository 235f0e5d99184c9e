// Spotify's answer to GetAll on the Player interface (a{sv}), with any value of any type under
// any key, keys missing or surplus, read into the seven status items and the player's status,
// and the track id SetPosition would take from it.
#include "BusMessage.h"
#include "playback/DBusMprisPlayer.h"
#include "playback/PlayerStatus.h"
#include "playback/ScriptInterpreter.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DBusMessage *message = busmessage::demarshal(
        "a{sv}", QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    if (!message)
        return -1;
    const QVariant value = DBusMprisPlayer::replyValue(message);
    dbus_message_unref(message);

    const QVariantMap properties = value.toMap();
    const ScriptReply reply = ScriptInterpreter::statusReply(properties);
    const std::optional<PlayerStatus> status = PlayerStatus::read(reply);
    // Seven items always make a status, and what it holds is a number the panel can show.
    if (!status || !(status->duration >= 1) || std::isinf(status->duration) || std::isnan(status->position)
        || std::isnan(status->volume))
        std::abort();
    const QString trackId = properties.value(QStringLiteral("Metadata"))
                                .toMap()
                                .value(QStringLiteral("mpris:trackid"))
                                .toString();
    ScriptInterpreter::isObjectPath(trackId);
    return 0;
}
