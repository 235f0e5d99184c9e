#pragma once

#include "shared/Problem.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <limits>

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

// The Secret Service's name on the session bus: a refresh token the keyring could not take is
// saved again when a new service takes the name.
inline const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");
// The thread that talks to the Secret Service.
inline const QString secretThreadName = QStringLiteral("quillo.secrets");

inline constexpr std::chrono::milliseconds signInTimeout = std::chrono::seconds(180);
inline constexpr std::chrono::milliseconds searchDebounce = std::chrono::milliseconds(300);
inline constexpr int requestTimeoutMs = 60'000;
// A search or token request ends this long after it started, however it trickles.
inline constexpr std::chrono::milliseconds requestDeadline = std::chrono::seconds(30);
// Earlier than any real time: an access token that expires then is renewed before its next use.
inline constexpr qint64 distantPast = std::numeric_limits<qint64>::min();
// An access token counts as expired this long before the service says.
inline constexpr qint64 expiryMarginSeconds = 60;
inline constexpr int resultLimit = 10;
// The most read of a reply of the token or the search endpoint, after decompression. The service
// answers a search for ten songs in a few tens of kilobytes and a token in under one; a reply
// past this is refused whole, so that no reply can leave the program holding hundreds of
// megabytes it parsed.
inline constexpr qint64 replyLimit = 1024 * 1024;

namespace Text {
inline const QString restoreFailed
    = QStringLiteral("Reconnect Spotify in settings to restore search. Playback is ready.");
inline const QString saveFailed
    = QStringLiteral("Could not save the connection in the keyring. Please reconnect.");
// The connection works from memory until the keyring takes its new refresh token.
inline const QString keyringAway
    = QStringLiteral("The keyring is unavailable. Quillo will save the connection once it is back.");
inline const QString removeFailed = QStringLiteral(
    "Could not remove the stored connection from the keyring. Unlock it and disconnect again.");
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
// The service's refusals as they are today: each says what the user can do about it.
inline const QString signInExpired
    = QStringLiteral("Spotify sign-in has expired. Connect again in settings.");
inline const QString clientRefused
    = QStringLiteral("Spotify no longer accepts this Client ID. Check it in settings and connect again.");
inline const QString notAnswering
    = QStringLiteral("Spotify is not answering right now. Try again in a moment.");
inline const QString userNotAllowed = QStringLiteral("This Spotify account is not allowed in your developer "
                                                     "app. Add it under User Management in the dashboard.");
inline const QString ownerNeedsPremium
    = QStringLiteral("Your developer app's owner needs Spotify Premium for search.");
// %1: the local time, HH:MM, from which search works again.
inline const QString quotaUsedUp
    = QStringLiteral("Your developer account's Web API quota is used up. Search is back at %1.");
// %1: the HTTP status.
inline const QString searchUnavailable
    = QStringLiteral("Spotify search is unavailable right now (%1). Try again later.");
} // namespace Text

// Codes of the token exchange's problems (domain "Quillo"), beyond problem()'s 1, that tell the
// search what became of the connection.
inline constexpr int connectionEndedCode = 2; // the service will never renew this connection again
inline constexpr int serviceUnavailableCode = 3; // the service did not serve the renewal just now
inline constexpr int serviceUnreachableCode = 4; // the renewal never got an answer

inline Problem renewalProblem(int code, const QString &text)
{
    return Problem{QStringLiteral("Quillo"), code, text};
}

inline bool isRenewalProblem(const Problem &problem, int code)
{
    return problem.domain == QLatin1String("Quillo") && problem.code == code;
}

} // namespace WebSearch
