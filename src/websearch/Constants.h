#pragma once

#include "shared/Problem.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <chrono>
#include <limits>

// Every fixed name, address, limit and text of the Web search in one place.
namespace WebSearch {

// The services' published hosts; tests hand their own to the constructors instead.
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

// The texts the user sees, translated in the Web search's context: the message line under the
// search field and the page the browser shows at the end of a sign-in.
class WebSearchTexts
{
    Q_DECLARE_TR_FUNCTIONS(WebSearch)

public:
    static QString restoreFailed()
    {
        return tr("Reconnect Spotify in settings to restore search. Playback is ready.");
    }
    static QString saveFailed()
    {
        return tr("Could not save the connection in the keyring. Please reconnect.");
    }
    // The connection works from memory until the keyring takes its new refresh token.
    static QString keyringAway()
    {
        return tr("The keyring is unavailable. Quillo will save the connection once it is back.");
    }
    static QString removeFailed()
    {
        return tr("Could not remove the stored connection from the keyring. Unlock it and disconnect again.");
    }
    static QString pasteClientID() { return tr("Paste the Client ID from your Spotify developer app."); }
    static QString finishInBrowser() { return tr("Finish connecting in your browser."); }
    static QString portInUse() { return tr("Could not start sign-in. Port 43821 may be in use. Try again."); }
    static QString timedOut() { return tr("Sign-in timed out. Try connecting again."); }
    static QString cancelled() { return tr("Connection cancelled. You can try again."); }
    static QString connectedNow() { return tr("Connected. Search for a song below."); }
    static QString couldNotConnect()
    {
        return tr("Spotify could not connect. Check your Client ID and reconnect.");
    }
    static QString noSongs() { return tr("No songs found. Try another title or artist."); }
    static QString denied()
    {
        return tr("Spotify denied search. Check Premium and your developer app's allowed users.");
    }
    static QString busy() { return tr("Spotify is busy. Wait a moment before searching again."); }
    // status: the HTTP status, 0 when the reply was not an HTTP response.
    static QString searchFailed(int status)
    {
        return tr("Search failed (%1). Try reconnecting in settings.").arg(status);
    }
    // where: the place in the reply; what: what is wrong there.
    static QString unreadableReply(const QString &where, const QString &what)
    {
        return tr("Spotify sent a reply that could not be read: %1 %2.").arg(where, what);
    }
    static QString requestTimedOut() { return tr("The request timed out."); }
    // The service's refusals as they are today: each says what the user can do about it.
    static QString signInExpired() { return tr("Spotify sign-in has expired. Connect again in settings."); }
    static QString clientRefused()
    {
        return tr("Spotify no longer accepts this Client ID. Check it in settings and connect again.");
    }
    static QString notAnswering() { return tr("Spotify is not answering right now. Try again in a moment."); }
    static QString userNotAllowed()
    {
        return tr("This Spotify account is not allowed in your developer app. Add it under User Management "
                  "in the dashboard.");
    }
    static QString ownerNeedsPremium()
    {
        return tr("Your developer app's owner needs Spotify Premium for search.");
    }
    // backAt: the local time, HH:MM, from which search works again.
    static QString quotaUsedUp(const QString &backAt)
    {
        return tr("Your developer account's Web API quota is used up. Search is back at %1.").arg(backAt);
    }
    // status: the HTTP status.
    static QString searchUnavailable(int status)
    {
        return tr("Spotify search is unavailable right now (%1). Try again later.").arg(status);
    }
    // The browser's page once the sign-in has its answer, and for any other request to the redirect.
    static QString returnToQuillo() { return tr("Return to Spotify Quillo to finish connecting."); }
    static QString invalidSignIn() { return tr("Invalid sign-in request."); }
};
