#include "SpotifyServices.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

namespace {

// The form as the service reads it; a repeated key is a refusal of its own.
std::optional<QMap<QString, QString>> readForm(const QByteArray &body)
{
    QMap<QString, QString> form;
    // An empty body splits into one empty pair, which has no '=' and so yields nullopt, not an
    // empty form.
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            return std::nullopt;
        const QString key = QUrl::fromPercentEncoding(pair.left(equals));
        // Keys are compared after decoding, so "ab=1&a%62=2" counts as a repeat although the raw
        // bytes differ.
        if (form.contains(key))
            return std::nullopt;
        form.insert(key, QUrl::fromPercentEncoding(pair.mid(equals + 1)));
    }
    return form;
}

} // namespace

SpotifyServices::SpotifyServices(QObject *parent)
    : SpotifyServices(TlsServer::Options{}, parent)
{ }

SpotifyServices::SpotifyServices(const TlsServer::Options &options, QObject *parent)
    : QObject(parent)
    , m_server(options)
{
    // The handler holds this and not copies of the fields, so changes made after construction show
    // in the next reply.
    m_server.setHandler([this](const HttpRequest &request) { return answer(request); });
}

QByteArray SpotifyServices::songs(const QStringList &titles, const QString &artBase)
{
    QJsonArray items;
    for (const QString &title : titles) {
        items.append(QJsonObject{
            {QStringLiteral("id"), title},
            {QStringLiteral("name"), title},
            {QStringLiteral("uri"), QStringLiteral("spotify:track:") + title},
            {QStringLiteral("artists"),
                QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Artist")}}}},
            {QStringLiteral("album"),
                QJsonObject{{QStringLiteral("images"),
                    QJsonArray{QJsonObject{{QStringLiteral("url"), artBase + title}}}}}},
        });
    }
    const QJsonObject reply{{QStringLiteral("tracks"), QJsonObject{{QStringLiteral("items"), items}}}};
    // Compact output puts no space after a colon; garbage() searches these bytes for texts such as
    // "name":"one" and would replace nothing if the layout changed.
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Builds the body alone. The status inside it does not set the HTTP status, so callers must put
// the same number on the HttpReply.
QByteArray SpotifyServices::apiError(int status, const QString &message, const QString &reason)
{
    QJsonObject error{{QStringLiteral("status"), status}, {QStringLiteral("message"), message}};
    if (!reason.isEmpty())
        error.insert(QStringLiteral("reason"), reason);
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact);
}

QByteArray SpotifyServices::userNotRegistered()
{
    return apiError(403,
        QStringLiteral("Check settings on developer.spotify.com/dashboard, the user may not be registered."));
}

QList<QByteArray> SpotifyServices::userNotRegisteredPlain()
{
    return {"Check settings on developer.spotify.com/dashboard, the user may not be registered.",
        "User not registered in the Developer Dashboard"};
}

QByteArray SpotifyServices::premiumRequired()
{
    return apiError(403,
        QStringLiteral("Active premium subscription required for the owner of the app. When the subscription "
                       "status changes, it can take a few hours before requests are allowed again."));
}

QByteArray SpotifyServices::quotaExceeded()
{
    return apiError(429, QStringLiteral("API rate limit exceeded"), QStringLiteral("QUOTA_EXCEEDED"));
}

// Each row gives the reply first, then the message and the number of songs expected after it. An
// empty message with songs above 0 marks a reply the program must accept, and an announced length
// of -1 leaves the true length in place.
QList<GarbageReply> SpotifyServices::garbage()
{
    const QString tooLarge = QStringLiteral("Search failed (200). Try reconnecting in settings.");
    const auto unreadable = [](const QString &what) {
        return QStringLiteral("Spotify sent a reply that could not be read: %1.").arg(what);
    };
    // The titles are "0" to "19999". A song with a five-digit title takes about 137 bytes of JSON,
    // so the full list is roughly 2.7 MB and the first 2,000 songs stay under 0.3 MB.
    QStringList many;
    for (int i = 0; i < 20'000; ++i)
        many.append(QString::number(i));
    const QByteArray one = songs({QStringLiteral("one")});
    QByteArray hugeName = one;
    // Matches the song's name alone: the artist's name is "Artist", and the id and uri keep their
    // short text.
    hugeName.replace("\"name\":\"one\"", "\"name\":\"" + QByteArray(10'000'000, 'x') + '"');
    QByteArray elevenBroken = songs(many.mid(0, 11));
    // Titles 0 to 10 make eleven songs, and this turns the last one's id from text into a number.
    // The first ten stay valid, which is why the row expects 10 songs and no message.
    elevenBroken.replace("\"id\":\"10\"", "\"id\":10");
    // Deflate as HTTP sends it: the zlib stream without qCompress's four-byte length in front.
    const auto deflated = [](const QByteArray &bytes) { return qCompress(bytes, 9).mid(4); };
    const QList<std::pair<QByteArray, QByteArray>> deflate{{"Content-Encoding", "deflate"}};
    return {
        {QStringLiteral("cut off"), 200, one.left(one.size() / 2), {}, -1,
            unreadable(QStringLiteral("the reply is not JSON")), 0},
        {QStringLiteral("deeply nested"), 200, QByteArray(100'000, '[') + QByteArray(100'000, ']'), {}, -1,
            unreadable(QStringLiteral("the reply is not JSON")), 0},
        {QStringLiteral("wrong types"), 200, R"({"tracks":{"items":[{"id":1,"name":[],"uri":{}}]}})", {}, -1,
            unreadable(QStringLiteral("tracks.items[0].id is not text")), 0},
        {QStringLiteral("a list for a reply"), 200, "[1,2,3]", {}, -1,
            unreadable(QStringLiteral("the reply is not an object")), 0},
        {QStringLiteral("a 10 MB name"), 200, hugeName, {}, -1, tooLarge, 0},
        {QStringLiteral("20,000 songs"), 200, songs(many), {}, -1, tooLarge, 0},
        {QStringLiteral("2,000 songs"), 200, songs(many.mid(0, 2000)), {}, -1, QString(), 10},
        {QStringLiteral("a broken eleventh song"), 200, elevenBroken, {}, -1, QString(), 10},
        {QStringLiteral("a 64 MiB deflate bomb"), 200, deflated(QByteArray(64 * 1024 * 1024, ' ')), deflate,
            -1, tooLarge, 0},
        {QStringLiteral("compressed, and small"), 200, deflated(one), deflate, -1, QString(), 1},
        // Under the limit as sent, past it once decompressed, at a ratio no bomb check notices.
        {QStringLiteral("20,000 songs, compressed"), 200, deflated(songs(many)), deflate, -1, tooLarge, 0},
        {QStringLiteral("announces a gigabyte"), 200, one, {}, 1'000'000'000, tooLarge, 0},
        {QStringLiteral("a 10 MB refusal"), 403, QByteArray(10'000'000, 'x'), {}, -1,
            QStringLiteral("Search failed (403). Try reconnecting in settings."), 0},
    };
}

// Takes over four fields and leaves the rest, so a delay, a Retry-After or a content type set
// earlier still applies to these replies.
void SpotifyServices::answerSearchesWith(const GarbageReply &reply)
{
    searchStatus = reply.status;
    searchBody = reply.body;
    searchHeaders = reply.headers;
    searchAnnouncedLength = reply.announcedLength;
}

HttpReply SpotifyServices::answer(const HttpRequest &request)
{
    if (request.method == "POST" && request.path == "/api/token")
        return tokenReply(request);
    if (request.method == "GET" && request.path == "/v1/search")
        return searchReply(request);
    if (request.method == "GET" && request.path == "/authorize")
        return authorizeReply(request);
    if (request.method == "GET"
        && (art.contains(request.path) || (makeArt && request.path.startsWith("/image/")))) {
        // A fixed entry in art wins over makeArt for the same path.
        const QByteArray bytes = art.contains(request.path) ? art.value(request.path) : makeArt(request.path);
        // JPEG data starts with the bytes FF D8; whatever starts otherwise is labelled PNG.
        HttpReply reply{200, bytes, bytes.startsWith("\xFF\xD8") ? "image/jpeg" : "image/png"};
        reply.closeAfter = artClosesConnection;
        return reply;
    }
    // A known path with the wrong method ends here too, as does a GET for art that is neither
    // stored nor made, and each is recorded as a refusal.
    return refuse(QStringLiteral("unknown endpoint"), 404);
}

HttpReply SpotifyServices::refuse(const QString &check, int status)
{
    return refuse(check, status, R"({"error":"refused"})");
}

// Errors that a test stages, such as tokenStatus, refreshExpired or an expired access token, do
// not pass through here. refusals() thus lists requests that broke a check, not failures the test
// asked for.
HttpReply SpotifyServices::refuse(const QString &check, int status, const QByteArray &body)
{
    m_refusals.append(check);
    return HttpReply{status, body};
}

HttpReply SpotifyServices::tokenReply(const HttpRequest &request)
{
    ++m_tokenRequests;
    // A staged status is answered before the request is checked, so it records no refusal, issues
    // no token and leaves lastGrant() as it was.
    if (tokenStatus != 200) {
        HttpReply reply{tokenStatus, R"({"error":"server_error","error_description":"Unexpected status"})",
            "application/json", tokenDelayMs};
        if (tokenStatus == 429)
            reply.body = R"({"error":"too_many_requests","error_description":"Too many requests"})";
        // Comes after the 429 case so that a body set by the test wins over both built-in ones.
        if (!tokenBody.isEmpty())
            reply.body = tokenBody;
        if (!tokenRetryAfter.isEmpty())
            reply.headers.append({"Retry-After", tokenRetryAfter});
        return reply;
    }
    // Compares the whole value, so a charset parameter after the type is refused as well.
    if (request.header("content-type") != "application/x-www-form-urlencoded")
        return refuse(QStringLiteral("content type"), 400);
    if (!request.header("authorization").isEmpty())
        return refuse(QStringLiteral("authorization header on the token endpoint"), 400);
    // Every character that is not a letter or digit must arrive percent-encoded.
    static const QRegularExpression encodedForm(
        QStringLiteral("^([A-Za-z0-9%]+=[A-Za-z0-9%]*)(&[A-Za-z0-9%]+=[A-Za-z0-9%]*)*$"));
    // Stricter than usual percent-encoding, which leaves '-', '.', '_' and '~' alone: "grant_type"
    // must arrive as "grant%5Ftype" and "refresh-1" as "refresh%2D1". An empty value passes, an
    // empty key does not.
    if (!encodedForm.match(QString::fromLatin1(request.body)).hasMatch())
        return refuse(QStringLiteral("form encoding"), 400);
    const auto form = readForm(request.body);
    // The pattern above has already ensured an '=' in each pair, so what fails here is a repeated
    // key.
    if (!form)
        return refuse(QStringLiteral("form shape"), 400);
    // Set before the remaining checks, so lastGrant() also names a grant that is then refused.
    m_lastGrant = form->value(QStringLiteral("grant_type"));
    if (form->value(QStringLiteral("client_id")) != clientID)
        return refuse(QStringLiteral("client id"), 400,
            R"({"error":"invalid_client","error_description":"Invalid client"})");

    if (m_lastGrant == u"authorization_code") {
        // The five are grant_type, client_id, code, redirect_uri and code_verifier. The count
        // catches extra fields; a missing one reads as empty text and fails its own comparison.
        if (form->size() != 5)
            return refuse(QStringLiteral("code grant fields"), 400);
        if (form->value(QStringLiteral("code")) != code)
            return refuse(QStringLiteral("code"), 400);
        if (form->value(QStringLiteral("redirect_uri")) != u"http://127.0.0.1:43821/callback")
            return refuse(QStringLiteral("redirect uri"), 400);
        // The S256 method of PKCE: the challenge is the verifier's SHA-256 in URL-safe base64
        // without padding, so 32 bytes become 43 characters.
        const QByteArray digest = QCryptographicHash::hash(
            form->value(QStringLiteral("code_verifier")).toUtf8(), QCryptographicHash::Sha256);
        const QString expected = QString::fromLatin1(
            digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (challenge.isEmpty() || expected != challenge)
            return refuse(QStringLiteral("verifier does not match the challenge"), 400);
    } else if (m_lastGrant == u"refresh_token") {
        if (form->size() != 3)
            return refuse(QStringLiteral("refresh grant fields"), 400);
        if (form->value(QStringLiteral("refresh_token")) != refreshToken)
            return refuse(QStringLiteral("refresh token"), 400,
                R"({"error":"invalid_grant","error_description":"Invalid refresh token"})");
        // Tested after the token itself, so a wrong token is still recorded as a refusal while the
        // staged expiry is not.
        if (refreshExpired)
            return HttpReply{400, R"({"error":"invalid_grant","error_description":"Refresh token revoked"})"};
    } else {
        return refuse(QStringLiteral("grant type"), 400);
    }

    // From here the grant has succeeded. The first one gives access-1 and, if a refresh token is
    // due, refresh-2, because refresh-1 is the value accepted at the start. The new access token
    // replaces the previous one, which searchReply() then refuses as invalid.
    ++m_issued;
    m_access = QStringLiteral("access-%1").arg(m_issued);
    // expiresIn is inserted without quotes, so its text decides the JSON type: 3600 is sent as a
    // number.
    QByteArray body = "{\"access_token\":\"" + m_access.toUtf8()
        + "\",\"token_type\":\"Bearer\",\"expires_in\":" + expiresIn;
    if (m_lastGrant == u"authorization_code" ? issueRefresh : rotateRefresh) {
        // Overwriting the accepted value makes the old refresh token fail from the next request
        // on.
        refreshToken = QStringLiteral("refresh-%1").arg(m_issued + 1);
        body += ",\"refresh_token\":\"" + refreshToken.toUtf8() + '"';
    }
    body += '}';
    // tokenBody swaps the bytes sent and nothing else: the tokens above have already moved on,
    // even if the program never sees them.
    HttpReply reply{200, tokenBody.isEmpty() ? body : tokenBody, "application/json", tokenDelayMs};
    reply.breakMidBody = tokenBreaks;
    reply.trickleMs = tokenTrickleMs;
    return reply;
}

HttpReply SpotifyServices::authorizeReply(const HttpRequest &request)
{
    ++m_authorizeRequests;
    const QUrlQuery &query = request.query;
    if (query.queryItemValue(QStringLiteral("client_id")) != clientID)
        return refuse(QStringLiteral("authorize client id"), 400);
    if (query.queryItemValue(QStringLiteral("response_type")) != u"code"
        || query.queryItemValue(QStringLiteral("code_challenge_method")) != u"S256")
        return refuse(QStringLiteral("authorize request"), 400);
    // Stored once the checks have passed; a later authorize request replaces it, so a code grant
    // must match the latest one.
    challenge = query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
    QUrl back(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    // Replaces any query the redirect address had. The address itself is not compared here;
    // tokenReply() does that when the code is redeemed.
    back.setQuery(QUrlQuery{
        {QStringLiteral("code"), code},
        {QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)},
    });
    HttpReply reply{302, {}, "text/plain"};
    reply.headers.append({"Location", back.toEncoded()});
    return reply;
}

QStringList SpotifyServices::foundTitles(const QString &query) const
{
    // With one song the title is the query itself. With 3, "abc" gives abc-0, abc-1 and abc-2, and
    // with 0 the list is empty.
    if (songsPerSearch == 1)
        return {query};
    QStringList titles;
    for (int n = 0; n < songsPerSearch; ++n)
        titles.append(query + u'-' + QString::number(n));
    return titles;
}

HttpReply SpotifyServices::searchReply(const HttpRequest &request)
{
    ++m_searchRequests;
    // q, type and limit, in that order, and nothing else.
    static const QRegularExpression shape(QStringLiteral("^/v1/search\\?q=([^&#]*)&type=track&limit=10$"));
    // Matches the raw target, so the order of the parameters and the encoding of q are tested as
    // they were sent.
    const QRegularExpressionMatch match = shape.match(QString::fromLatin1(request.target));
    if (!match.hasMatch())
        return refuse(QStringLiteral("search query shape"), 400);
    // Recorded before the token check, so queries() includes searches answered with 401, while a
    // misshapen one is merely counted. A '+' stays a plus; a space must come as %20.
    m_queries.append(QUrl::fromPercentEncoding(match.captured(1).toLatin1()));
    const QByteArray bearer = request.header("authorization");
    // Expired tokens are looked up first, so they get the "expired" message and leave no refusal,
    // unlike a token that was never issued or has been replaced.
    for (const QString &expired : std::as_const(m_expired)) {
        if (bearer == "Bearer " + expired.toUtf8())
            return HttpReply{401, apiError(401, QStringLiteral("The access token expired"))};
    }
    // The empty check matters before the first grant and after expireAccess(): without it, a bare
    // "Bearer " would match the empty token.
    if (m_access.isEmpty() || bearer != "Bearer " + m_access.toUtf8())
        return refuse(
            QStringLiteral("bearer token"), 401, apiError(401, QStringLiteral("Invalid access token")));
    HttpReply reply;
    reply.status = searchStatus;
    // A body set by the test wins whatever the status. Otherwise 200 gets generated songs and any
    // other status an error body carrying that status.
    reply.body = !searchBody.isEmpty() ? searchBody
        : searchStatus == 200          ? songs(foundTitles(m_queries.last()), searchArtBase)
                                       : apiError(searchStatus, QStringLiteral("Something went wrong"));
    reply.contentType = searchContentType;
    reply.headers.append(searchHeaders);
    reply.announcedLength = searchAnnouncedLength;
    // For the slow query, slowDelayMs takes the place of searchDelayMs and is not added to it.
    reply.delayMs = !slowQuery.isEmpty() && m_queries.last() == slowQuery ? slowDelayMs : searchDelayMs;
    reply.neverReply = searchNeverReplies;
    reply.breakMidBody = searchBreaks;
    reply.trickleMs = searchTrickleMs;
    // Depends on the field alone, so the header goes out with a 200 reply too.
    if (!retryAfter.isEmpty())
        reply.headers.append({"Retry-After", retryAfter});
    return reply;
}
