#pragma once

#include "TlsServer.h"

#include <QMap>
#include <QObject>
#include <QStringList>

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
    // What it hands out: access tokens access-1, access-2, ... and, when issueRefresh is set,
    // a new refresh token refresh-2, refresh-3, ... that replaces the accepted one.
    bool issueRefresh = true;
    QByteArray expiresIn = "3600";
    int tokenStatus = 200; // anything else is sent with an error body
    QByteArray tokenBody; // replaces the reply when set
    int tokenDelayMs = 0;
    bool tokenBreaks = false; // the reply's connection breaks off in the middle of the body

    // The authorize page: for the client ID above, it keeps the challenge and sends the browser
    // back to the redirect with code and the state it was given, as the user's consent would.
    int authorizeRequests() const { return m_authorizeRequests; }

    // Album art by path (e.g. "/image/blue"), served as PNG.
    QMap<QByteArray, QByteArray> art;

    // What the search endpoint answers.
    int searchStatus = 200;
    QByteArray searchBody; // replaces the reply when set
    int searchDelayMs = 0;
    bool searchBreaks = false; // the reply's connection breaks off in the middle of the body
    QByteArray retryAfter; // sent as Retry-After when set
    bool searchNeverReplies = false;
    QString slowQuery; // a search for exactly this text waits slowDelayMs before its reply
    int slowDelayMs = 0;

    QString currentAccess() const { return m_access; }
    int tokenRequests() const { return m_tokenRequests; }
    int searchRequests() const { return m_searchRequests; }
    QStringList queries() const { return m_queries; } // q of each search, decoded
    QString lastGrant() const { return m_lastGrant; }
    QStringList refusals() const { return m_refusals; } // names of failed checks

    // A search reply with one song per title; the song's id is the title.
    static QByteArray songs(const QStringList &titles);

private:
    HttpReply answer(const HttpRequest &request);
    HttpReply tokenReply(const HttpRequest &request);
    HttpReply searchReply(const HttpRequest &request);
    HttpReply authorizeReply(const HttpRequest &request);
    HttpReply refuse(const QString &check, int status);

    TlsServer m_server;
    QString m_access;
    int m_issued = 0;
    int m_tokenRequests = 0;
    int m_authorizeRequests = 0;
    int m_searchRequests = 0;
    QStringList m_queries;
    QString m_lastGrant;
    QStringList m_refusals;
};
