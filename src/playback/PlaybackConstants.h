#pragma once

#include <QCoreApplication>
#include <QString>

#include <chrono>

// Every fixed name, limit and text of the playback bridge, in one place.
namespace playback {

using namespace std::chrono_literals;

// Where Spotify's media player interface lives on the session bus.
inline const QString spotifyBusName = QStringLiteral("org.mpris.MediaPlayer2.spotify");
inline const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString propertiesChanged = QStringLiteral("PropertiesChanged");

inline constexpr std::chrono::milliseconds pollInterval = 1500ms;
// The longest any one call waits for Spotify.
inline constexpr std::chrono::milliseconds callTimeout = 5s;

// Matched against the whole link: a trailing line feed must not slip through as "$" would let it.
inline const QString trackUriPattern = QStringLiteral("spotify:track:[a-zA-Z0-9]+");

// Initial values of the published state.
inline constexpr double initialDuration = 1.0;
inline constexpr double initialVolume = 50.0;

} // namespace playback

// The texts the user sees, translated in the player's context.
class PlaybackTexts
{
    Q_DECLARE_TR_FUNCTIONS(Player)

public:
    static QString notAllowed()
    {
        return tr("The session bus does not let Quillo control Spotify. Check Quillo's sandbox permissions.");
    }
    static QString noResponse() { return tr("Spotify did not respond."); }
    static QString notATrack() { return tr("That is not a Spotify track link."); }
    static QString idleTitle() { return tr("Your music, within reach"); }
    static QString idleArtist() { return tr("Open Spotify to start listening"); }
    static QString untitled() { return tr("Ready when you are"); }
};
