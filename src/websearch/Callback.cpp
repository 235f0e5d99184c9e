/*
 * Judges the first bytes a browser sends to the sign-in listener and builds the HTTP page it gets
 * back. Reading goes from raw chunk to request target to decoded query items, and the state item
 * alone decides between Valid and Invalid. Nothing is kept between calls; the caller acts on the
 * returned kind and passes it on for the reply.
 */
#include "Callback.h"

#include "Constants.h"

#include <QStringDecoder>
#include <QUrl>

#include <optional>

namespace {

// name=value pairs of a query with percent-escapes decoded; a pair without "=" has no value.
struct QueryItem {
    QString name;
    std::optional<QString> value;
};

QList<QueryItem> queryItems(const QString &query)
{
    QList<QueryItem> items;
    for (const QString &pair : query.split(u'&')) {
        // Only the first "=" splits, and decoding comes after splitting: "code=a%3Db=c" gives the
        // value "a=b=c", and "state=" an empty value rather than none.
        const qsizetype equals = pair.indexOf(u'=');
        auto decode = [](const QString &text) { return QUrl::fromPercentEncoding(text.toUtf8()); };
        if (equals < 0)
            items.append({decode(pair), std::nullopt});
        else
            items.append({decode(pair.left(equals)), decode(pair.mid(equals + 1))});
    }
    return items;
}

// The first item of that name wins, even one without "=", which then looks the same as a missing
// name.
std::optional<QString> firstValue(const QList<QueryItem> &items, const QString &name)
{
    for (const QueryItem &item : items)
        if (item.name == name)
            return item.value;
    return std::nullopt;
}

} // namespace

Callback Callback::read(const QByteArray &chunk, const QString &state)
{
    if (chunk.isEmpty())
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(chunk);
    if (decoder.hasError())
        return {};
    // In "GET /callback?state=x HTTP/1.1" piece 1 is the target; the host put before it only makes
    // a full URL to parse.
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
    // Also filled in for an Invalid callback, so kind must be checked first. Without a code, a
    // Valid one counts as a cancelled sign-in.
    callback.hasCode = code.has_value();
    callback.code = code.value_or(QString());
    return callback;
}

QByteArray Callback::reply(Kind kind)
{
    const QByteArray status = kind == Valid ? "200 OK" : "400 Bad Request";
    // The length counts the bytes sent. A translation beyond ASCII (its UTF-8 longer than its
    // text) tells the browser how to read them; an ASCII page keeps the plain header it always had.
    const QString text = kind == Valid ? WebSearchTexts::returnToQuillo() : WebSearchTexts::invalidSignIn();
    const QByteArray body = text.toUtf8();
    const QByteArray type = body.size() == text.size() ? "text/plain" : "text/plain; charset=utf-8";
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
