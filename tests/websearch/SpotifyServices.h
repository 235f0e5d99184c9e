#pragma once

#include "TlsServer.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <utility>

// A search reply no real service sends: what the fixture answers and what the user is then told.
struct GarbageReply {
    QString name;
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    qint64 announcedLength = -1; // the Content-Length sent, when not the body's true length
    QString message;
    int songs = 0; // how many songs are shown after it
};

// Plays the accounts service's token endpoint and the Web API's search endpoint over real TLS on
// 127.0.0.1, and checks what the program sends the way the services would: the form encoding,
// the grant, the PKCE verifier against the challenge the browser was sent, the Bearer token.
// Test values only; still, a check that fails is recorded by name, never with the values.
class SpotifyServices : public QObject
{
    Q_OBJECT

public:
    explicit SpotifyServices(QObject *parent = nullptr);
    explicit SpotifyServices(const TlsServer::Options &options, QObject *parent = nullptr);

    QUrl baseUrl() const { return m_server.baseUrl(); }
    TlsServer &server() { return m_server; }
    const TlsServer &server() const { return m_server; }

    // What the token endpoint accepts.
    QString clientID = QStringLiteral("0123456789abcdefABCDEF0123456789");
    QString code = QStringLiteral("code-from-the-browser");
    QString challenge; // from the authorize URL the browser was sent
    QString refreshToken = QStringLiteral("refresh-1");
    // What it hands out: access tokens access-1, access-2, ... and refresh tokens refresh-2,
    // refresh-3, ..., each replacing the one accepted before. The code grant issues one when
    // issueRefresh is set; a refresh grant does so only when rotateRefresh is set, as the service
    // did until mid-2026 (it now keeps the refresh token of the sign-in for six months).
    bool issueRefresh = true;
    bool rotateRefresh = false;
    QByteArray expiresIn = "3600";
    // The refresh token's six months are over, or the user revoked it: a refresh grant gets
    // invalid_grant, as the service answers it.
    bool refreshExpired = false;
    int tokenStatus = 200; // anything else is sent with the service's error body for it
    QByteArray tokenBody; // replaces the reply (or the error body) when set
    QByteArray tokenRetryAfter; // sent as Retry-After with a token reply when set
    int tokenDelayMs = 0;
    bool tokenBreaks = false; // the reply's connection breaks off in the middle of the body
    int tokenTrickleMs = 0; // the reply's body comes one byte every this many milliseconds

    // The authorize page: for the client ID above, it keeps the challenge and sends the browser
    // back to the redirect with code and the state it was given, as the user's consent would.
    int authorizeRequests() const { return m_authorizeRequests; }

    // Album art by path (e.g. "/image/blue"), served as PNG or JPEG, as the bytes say.
    QMap<QByteArray, QByteArray> art;
    // When set, makes the art for a path under /image/ that art does not hold.
    std::function<QByteArray(const QByteArray &path)> makeArt;
    // Art replies close their connection, as a host that drops idle connections between songs.
    bool artClosesConnection = false;

    // What the search endpoint answers.
    int searchStatus = 200;
    QByteArray searchBody; // replaces the reply when set
    QByteArray searchContentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> searchHeaders; // sent with the reply as they are
    qint64 searchAnnouncedLength = -1; // the Content-Length sent, when not the body's true length
    int searchDelayMs = 0;
    bool searchBreaks = false; // the reply's connection breaks off in the middle of the body
    int searchTrickleMs = 0; // the reply's body comes one byte every this many milliseconds
    QByteArray retryAfter; // sent as Retry-After when set
    bool searchNeverReplies = false;
    QString slowQuery; // a search for exactly this text waits slowDelayMs before its reply
    int slowDelayMs = 0;
    // A search for q finds songsPerSearch songs: q itself, or q-0, q-1, ... when more than one,
    // each with its art at searchArtBase followed by its title.
    int songsPerSearch = 1;
    QString searchArtBase = QStringLiteral("https://img/");

    // The access token handed out last stops working before its time, as a revoked one does:
    // searches with it get the service's 401.
    void expireAccess() { m_expired.append(std::exchange(m_access, QString())); }

    QString currentAccess() const { return m_access; }
    int tokenRequests() const { return m_tokenRequests; }
    int searchRequests() const { return m_searchRequests; }
    QStringList queries() const { return m_queries; } // q of each search, decoded
    QString lastGrant() const { return m_lastGrant; }
    QStringList refusals() const { return m_refusals; } // names of failed checks

    // A search reply with one song per title; the song's id is the title, its art artBase + title.
    static QByteArray songs(
        const QStringList &titles, const QString &artBase = QStringLiteral("https://img/"));
    // The Web API's error body: {"error":{"status":…,"message":…}}, with a reason when given.
    static QByteArray apiError(int status, const QString &message, const QString &reason = QString());
    // The Web API's refusals as it words them.
    static QByteArray userNotRegistered(); // 403: the account is not among the app's users
    // The same refusal as the service sometimes sends it: a plain-text body, in either wording.
    static QList<QByteArray> userNotRegisteredPlain();
    static QByteArray premiumRequired(); // 403: the app's owner has no Premium
    static QByteArray quotaExceeded(); // 429: the developer account's quota is used up

    // One of each kind of garbage: cut-off and deeply nested JSON, huge texts, thousands of
    // songs, wrong types, a compression bomb, lengths that lie.
    static QList<GarbageReply> garbage();
    // The next searches get this reply, until another is set.
    void answerSearchesWith(const GarbageReply &reply);

private:
    HttpReply answer(const HttpRequest &request);
    HttpReply tokenReply(const HttpRequest &request);
    HttpReply searchReply(const HttpRequest &request);
    QStringList foundTitles(const QString &query) const;
    HttpReply authorizeReply(const HttpRequest &request);
    HttpReply refuse(const QString &check, int status);
    HttpReply refuse(const QString &check, int status, const QByteArray &body);

    TlsServer m_server;
    QString m_access;
    QStringList m_expired;
    int m_issued = 0;
    int m_tokenRequests = 0;
    int m_authorizeRequests = 0;
    int m_searchRequests = 0;
    QStringList m_queries;
    QString m_lastGrant;
    QStringList m_refusals;
};
