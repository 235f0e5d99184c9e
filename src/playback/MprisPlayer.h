#pragma once

#include "ScriptReply.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

// One answer from Spotify's media player: a value (for a property read) or an error record.
struct BusAnswer {
    QVariant value;
    std::optional<ScriptError> error;
};

// Spotify's media player as the script interpreter sees it: the MPRIS Player interface with
// plain Qt values (maps, string lists, numbers; object paths as their text). Each call waits at
// most `timeout` for Spotify. The D-Bus side is DBusMprisPlayer.
class MprisPlayer
{
public:
    virtual ~MprisPlayer() = default;

    // Every property of the Player interface; the value is a QVariantMap.
    virtual BusAnswer properties(std::chrono::milliseconds timeout) = 0;
    virtual BusAnswer property(const QString &name, std::chrono::milliseconds timeout) = 0;
    virtual BusAnswer setProperty(
        const QString &name, const QVariant &value, std::chrono::milliseconds timeout)
        = 0;
    // A method without arguments: PlayPause, Next, Previous.
    virtual BusAnswer call(const QString &method, std::chrono::milliseconds timeout) = 0;
    virtual BusAnswer setPosition(
        const QString &trackId, qint64 microseconds, std::chrono::milliseconds timeout)
        = 0;
    virtual BusAnswer seek(qint64 offsetMicroseconds, std::chrono::milliseconds timeout) = 0;
    virtual BusAnswer openUri(const QString &uri, std::chrono::milliseconds timeout) = 0;
};
