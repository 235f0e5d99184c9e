#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

// Every fixed name, address and text of the Web search in one place.
namespace WebSearch {

// The services' published hosts; tests hand their own to Search's constructor instead.
inline const QUrl accountsService = QUrl(QStringLiteral("https://accounts.spotify.com"));
inline const QUrl webApi = QUrl(QStringLiteral("https://api.spotify.com"));

inline const QString authorizePath = QStringLiteral("/authorize");
inline const QString tokenPath = QStringLiteral("/api/token");
inline const QString searchPath = QStringLiteral("/v1/search");

inline const QString redirect = QStringLiteral("http://127.0.0.1:43821/callback");
inline constexpr quint16 listenerPort = 43821;
inline const QString callbackPath = QStringLiteral("/callback");
// The most the listener reads of a request; only its first line matters.
inline constexpr qint64 requestLimit = 16384;

inline const QString clientIDKey = QStringLiteral("clientID");

inline constexpr std::chrono::milliseconds signInTimeout = std::chrono::seconds(180);
inline constexpr std::chrono::milliseconds searchDebounce = std::chrono::milliseconds(300);
inline constexpr int requestTimeoutMs = 60'000;
// An access token counts as expired this long before the service says.
inline constexpr qint64 expiryMarginSeconds = 60;
inline constexpr int resultLimit = 10;

namespace Text {
inline const QString restoreFailed
    = QStringLiteral("Reconnect Spotify in settings to restore search. Playback is ready.");
inline const QString saveFailed
    = QStringLiteral("Could not save the connection in Keychain. Please reconnect.");
inline const QString removeFailed
    = QStringLiteral("Could not remove the stored connection from Keychain. Unlock it and disconnect again.");
inline const QString pasteClientID = QStringLiteral("Paste the Client ID from your Spotify developer app.");
inline const QString finishInBrowser = QStringLiteral("Finish connecting in your browser.");
inline const QString portInUse
    = QStringLiteral("Could not start sign-in. Port 43821 may be in use. Try again.");
inline const QString timedOut = QStringLiteral("Sign-in timed out. Try connecting again.");
inline const QString cancelled = QStringLiteral("Connection cancelled. You can try again.");
inline const QString connectedNow = QStringLiteral("Connected. Search for a song below.");
inline const QString couldNotConnect
    = QStringLiteral("Spotify could not connect. Check your Client ID and reconnect.");
inline const QString noSongs = QStringLiteral("No songs found. Try another title or artist.");
inline const QString denied
    = QStringLiteral("Spotify denied search. Check Premium and your developer app's allowed users.");
inline const QString busy = QStringLiteral("Spotify is busy. Wait a moment before searching again.");
// %1: the HTTP status, 0 when the reply was not an HTTP response.
inline const QString searchFailed = QStringLiteral("Search failed (%1). Try reconnecting in settings.");
// %1: where in the reply, %2: what is wrong there.
inline const QString unreadableReply = QStringLiteral("Spotify sent a reply that could not be read: %1 %2.");
inline const QString requestTimedOut = QStringLiteral("The request timed out.");
} // namespace Text

} // namespace WebSearch
