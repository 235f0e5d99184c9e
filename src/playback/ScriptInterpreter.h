#pragma once

#include "MprisPlayer.h"
#include "ScriptReply.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

// The scripts Quillo sends, as the interpreter understands them.
namespace request {
struct Status {
    friend bool operator==(const Status &, const Status &) = default;
};
struct Method { // PlayPause, Previous, Next
    QString name;
    friend bool operator==(const Method &, const Method &) = default;
};
struct ToggleShuffle {
    friend bool operator==(const ToggleShuffle &, const ToggleShuffle &) = default;
};
struct ToggleRepeat {
    friend bool operator==(const ToggleRepeat &, const ToggleRepeat &) = default;
};
struct SetVolume {
    int percent = 0;
    friend bool operator==(const SetVolume &, const SetVolume &) = default;
};
struct SetPosition {
    double seconds = 0;
    friend bool operator==(const SetPosition &, const SetPosition &) = default;
};
struct PlayTrack {
    QString uri;
    friend bool operator==(const PlayTrack &, const PlayTrack &) = default;
};
} // namespace request

using ScriptRequest = std::variant<request::Status, request::Method, request::ToggleShuffle,
    request::ToggleRepeat, request::SetVolume, request::SetPosition, request::PlayTrack>;

struct CompiledScript {
    std::chrono::milliseconds timeout{};
    ScriptRequest request;

    friend bool operator==(const CompiledScript &, const CompiledScript &) = default;
};

// Runs the scripts that Player sends (the status script and each command text inside the timeout
// wrapper) against Spotify's media player, and answers the way the scripts promise: the status
// as a list of seven items, a failure as an error record. Any other text cannot be made into a
// script. Lives on the script thread; every call may wait for Spotify.
class ScriptInterpreter
{
public:
    explicit ScriptInterpreter(std::unique_ptr<MprisPlayer> player);

    // Nothing when the text is no script this interpreter knows.
    std::optional<ScriptResult> run(const QString &text);

    static std::optional<CompiledScript> compile(const QString &text);

    // The seven status items from the Player interface's properties.
    static ScriptReply statusReply(const QVariantMap &properties);

    // Where to fetch the art Spotify names: open.spotify.com/image/<id> (older clients) becomes
    // i.scdn.co/image/<id>; any other address stays.
    static QString artworkUrl(const QString &reported);

    // Whether text is a valid D-Bus object path, so SetPosition can take it as a track id.
    static bool isObjectPath(const QString &text);

private:
    ScriptResult execute(const CompiledScript &script);
    ScriptResult setPosition(double seconds, std::chrono::milliseconds timeout);

    std::unique_ptr<MprisPlayer> m_player;
};
