#pragma once

#include <QString>

#include <chrono>

// Every fixed name and text of the playback bridge, in one place.
namespace playback {

using namespace std::chrono_literals;

// Where Spotify's media player interface lives on the session bus.
inline const QString spotifyBusName = QStringLiteral("org.mpris.MediaPlayer2.spotify");
inline const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The worker thread that runs scripts one at a time.
inline const QString queueName = QStringLiteral("quillo.spotify");
inline constexpr std::chrono::milliseconds pollInterval = 1500ms;

// Every script runs inside this wrapper; its limit bounds each wait for Spotify.
inline const QString timeoutHead = QStringLiteral("with timeout of 5 seconds\n");
inline const QString timeoutTail = QStringLiteral("\nend timeout");

inline const QString statusScript = QStringLiteral(
    "tell application \"Spotify\"\n"
    "    if player state is stopped then return {\"\", \"\", \"\", false, 0, 1000, sound volume}\n"
    "    return {name of current track, artist of current track, artwork url of current track, "
    "player state is playing, player position, duration of current track, sound volume}\n"
    "end tell");
inline constexpr int statusItemCount = 7;

inline const QString commandPrefix = QStringLiteral("tell application \"Spotify\" to ");

// The command texts behind the player's commands.
inline const QString playPauseCommand = QStringLiteral("playpause");
inline const QString previousTrackCommand = QStringLiteral("previous track");
inline const QString nextTrackCommand = QStringLiteral("next track");
inline const QString toggleShuffleCommand = QStringLiteral("set shuffling to not shuffling");
inline const QString toggleRepeatCommand = QStringLiteral("set repeating to not repeating");
inline const QString volumeCommandPrefix = QStringLiteral("set sound volume to ");
inline const QString positionCommandPrefix = QStringLiteral("set player position to ");
inline const QString playTrackCommandPrefix = QStringLiteral("play track ");

// Matched against the whole link: a trailing line feed must not slip through as "$" would let it.
inline const QString trackUriPattern = QStringLiteral("spotify:track:[a-zA-Z0-9]+");

// Error numbers of a failed run. Spotify refusing to be controlled is the one the user can fix.
inline constexpr int notAllowedErrorNumber = -1743;
inline constexpr int timedOutErrorNumber = -1712;
inline constexpr int notRunningErrorNumber = -600;

// Texts the user sees.
inline const QString notAllowedMessage = QStringLiteral(
    "The session bus does not let Quillo control Spotify. Check Quillo's sandbox permissions.");
inline const QString noResponseMessage = QStringLiteral("Spotify did not respond.");
inline const QString notATrackMessage = QStringLiteral("That is not a Spotify track link.");
inline const QString idleTitle = QStringLiteral("Your music, within reach");
inline const QString idleArtist = QStringLiteral("Open Spotify to start listening");
inline const QString untitledTitle = QStringLiteral("Ready when you are");

// Initial values of the published state.
inline constexpr double initialDuration = 1.0;
inline constexpr double initialVolume = 50.0;

} // namespace playback
