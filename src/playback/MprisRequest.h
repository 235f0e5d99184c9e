#pragma once

#include <QString>

#include <optional>
#include <variant>

// What Quillo asks of Spotify's media player, one typed request per operation.
namespace request {
// One GetAll of the Player interface.
struct Status {
    friend bool operator==(const Status &, const Status &) = default;
};
// PlayPause, Previous or Next.
struct Method {
    QString name;
    friend bool operator==(const Method &, const Method &) = default;
};
// Shuffle set to the negation of what the player says it is.
struct ToggleShuffle {
    friend bool operator==(const ToggleShuffle &, const ToggleShuffle &) = default;
};
// LoopStatus set to nextLoopStatus of what the player says it is.
struct ToggleRepeat {
    friend bool operator==(const ToggleRepeat &, const ToggleRepeat &) = default;
};
struct SetVolume {
    double fraction = 0; // 0 to 1
    friend bool operator==(const SetVolume &, const SetVolume &) = default;
};
// SetPosition on the current track, or Seek by the difference when its id is no object path.
struct SetPosition {
    qint64 microseconds = 0;
    friend bool operator==(const SetPosition &, const SetPosition &) = default;
};
struct OpenUri {
    QString uri;
    friend bool operator==(const OpenUri &, const OpenUri &) = default;
};
} // namespace request

using MprisRequest = std::variant<request::Status, request::Method, request::ToggleShuffle,
    request::ToggleRepeat, request::SetVolume, request::SetPosition, request::OpenUri>;

// The numbers and names the requests carry. Pure functions, so a table of cases pins each down.
namespace mpris {

// A volume in percent as the player takes it: the whole percent toward zero, as a fraction
// (80.9 sets 0.8). The slider never leaves 0 to 100; the bounds only keep the conversion defined.
double volumeFraction(double percent);

// A position in seconds as the player takes it, in microseconds; nothing for a position that is
// no number.
std::optional<qint64> positionMicroseconds(double seconds);

// A number of microseconds held to what the bus can carry.
qint64 clampedMicroseconds(double microseconds);

// What repeat becomes when toggled: "Playlist" from "None", "None" from anything else.
QString nextLoopStatus(const QString &current);

// Whether uri is "spotify:track:" followed by one or more ASCII letters or digits, and nothing else.
bool isTrackUri(const QString &uri);

// Whether text is a valid D-Bus object path, so SetPosition can take it as a track id.
bool isObjectPath(const QString &text);

} // namespace mpris
