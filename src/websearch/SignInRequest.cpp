#include "SignInRequest.h"

#include "Constants.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QUuid>

namespace {

QString upperUuid()
{
    // QUuid::createUuid draws from the system's cryptographic random source.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// name=value pairs of a query with percent-escapes decoded; a pair without "=" has no value.
struct QueryItem {
    QString name;
    std::optional<QString> value;
};

QList<QueryItem> queryItems(const QString &query)
{
    QList<QueryItem> items;
    for (const QString &pair : query.split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        auto decode = [](const QString &text) { return QUrl::fromPercentEncoding(text.toUtf8()); };
        if (equals < 0)
            items.append({decode(pair), std::nullopt});
        else
            items.append({decode(pair.left(equals)), decode(pair.mid(equals + 1))});
    }
    return items;
}

std::optional<QString> firstValue(const QList<QueryItem> &items, const QString &name)
{
    for (const QueryItem &item : items)
        if (item.name == name)
            return item.value;
    return std::nullopt;
}

} // namespace

SignInRequest SignInRequest::make(const QString &clientID)
{
    SignInRequest request;
    request.clientID = clientID;
    request.verifier = QString(upperUuid() + upperUuid()).remove(u'-');
    request.challenge = challengeFor(request.verifier);
    request.state = upperUuid();
    return request;
}

QString SignInRequest::challengeFor(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl SignInRequest::authorizeUrl(const QUrl &accountsService) const
{
    QUrl url = accountsService;
    url.setPath(WebSearch::authorizePath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), clientID);
    query.addQueryItem(QStringLiteral("redirect_uri"), WebSearch::redirect);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    return url;
}

bool isClientID(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-fA-F0-9]{32}$"));
    // match() would accept a final line break before $; the whole text must be the 32 digits.
    return text.size() == 32 && pattern.match(text).hasMatch();
}

Callback Callback::read(const QByteArray &chunk, const QString &state)
{
    if (chunk.isEmpty())
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(chunk);
    if (decoder.hasError())
        return {};
    const QStringList pieces = text.split(u' ');
    if (pieces.size() < 2)
        return {};
    const QUrl url(QStringLiteral("http://127.0.0.1") + pieces.at(1), QUrl::StrictMode);
    if (!url.isValid() || url.path(QUrl::FullyDecoded) != WebSearch::callbackPath)
        return {};

    const QList<QueryItem> items
        = url.hasQuery() ? queryItems(url.query(QUrl::FullyEncoded)) : QList<QueryItem>();
    const std::optional<QString> sentState = firstValue(items, QStringLiteral("state"));
    Callback callback;
    callback.kind = sentState && *sentState == state ? Valid : Invalid;
    const std::optional<QString> code = firstValue(items, QStringLiteral("code"));
    callback.hasCode = code.has_value();
    callback.code = code.value_or(QString());
    return callback;
}

QByteArray Callback::reply(Kind kind)
{
    const QByteArray status = kind == Valid ? "200 OK" : "400 Bad Request";
    const QByteArray body
        = kind == Valid ? "Return to Spotify Quillo to finish connecting." : "Invalid sign-in request.";
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
