/*
 * Turns the JSON bodies of search and token replies into records, or into a Problem naming the
 * field at fault. Each public reader parses the body with document(), then pulls fields through
 * one Reader that carries the failure state along. Failed reads still return empty values, so the
 * code runs on without branching. The record built so far is therefore only meaningful once
 * failed() has been checked at the end.
 */
#include "Records.h"

#include "Constants.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <limits>

namespace {

// Walks one reply and remembers the first rule it breaks; after that every read is a no-op,
// so the record functions can read straight through and check failed() once at the end.
class Reader
{
public:
    // An empty m_where stands for "no failure", so a path given to fail() must never be empty.
    bool failed() const { return !m_where.isEmpty(); }
    // The leading :: is needed because this member hides the free function of the same name.
    Problem problem() const { return ::problem(WebSearchTexts::unreadableReply(m_where, m_what)); }

    void fail(const QString &where, const QString &what)
    {
        // Keeps the root cause: without "tracks", the later read of "tracks.items" from the empty
        // object fails too, but the message still names "tracks".
        if (!failed()) {
            m_where = where;
            m_what = what;
        }
    }

    QJsonValue required(const QJsonObject &object, const QString &where)
    {
        // The path serves both as the name in the message and, by its last part, as the key to
        // look up.
        const QJsonValue value = object.value(lastKey(where));
        if (value.isUndefined() || value.isNull())
            fail(where, QStringLiteral("is missing"));
        return value;
    }

    QString text(const QJsonObject &object, const QString &where)
    {
        const QJsonValue value = required(object, where);
        if (!failed() && !value.isString())
            fail(where, QStringLiteral("is not text"));
        return value.toString();
    }

    QJsonObject object(const QJsonValue &value, const QString &where)
    {
        if (!failed() && !value.isObject())
            fail(where, QStringLiteral("is not an object"));
        return value.toObject();
    }

    // Looks the child up by key first; array elements have no key and go straight to the overload
    // above.
    QJsonObject object(const QJsonObject &parent, const QString &where)
    {
        return object(required(parent, where), where);
    }

    QJsonArray array(const QJsonObject &parent, const QString &where)
    {
        const QJsonValue value = required(parent, where);
        if (!failed() && !value.isArray())
            fail(where, QStringLiteral("is not a list"));
        return value.toArray();
    }

    // A JSON number that is a whole number within 64 bits; 3600 and 3.6e3 pass, 3600.5 does not.
    qint64 integer(const QJsonObject &object, const QString &where)
    {
        const QJsonValue value = required(object, where);
        if (failed())
            return 0;
        constexpr qint64 low = std::numeric_limits<qint64>::min();
        constexpr qint64 high = std::numeric_limits<qint64>::max();
        // toInteger() hands back its argument when the value is not whole, so two different
        // defaults expose that: 3600.5 gives low, then high, and fails, while a genuine minimum
        // gives low both times and passes.
        const qint64 number = value.toInteger(low);
        if (!value.isDouble() || (number == low && value.toInteger(high) == high))
            fail(where, QStringLiteral("is not a whole number"));
        return number;
    }

private:
    // "tracks.items[2].album" gives "album"; without a dot lastIndexOf() is -1, so the whole path
    // is the key.
    static QString lastKey(const QString &where) { return where.mid(where.lastIndexOf(u'.') + 1); }

    QString m_where;
    QString m_what;
};

QString item(const QString &list, qsizetype index)
{
    return list + u'[' + QString::number(index) + u']';
}

QJsonObject document(Reader &reader, const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(body, &error);
    // Returns at once, since a body that did not parse has no object to hand on; a valid body such
    // as [] fails below instead.
    if (error.error != QJsonParseError::NoError) {
        reader.fail(QStringLiteral("the reply"), QStringLiteral("is not JSON"));
        return {};
    }
    if (!json.isObject())
        reader.fail(QStringLiteral("the reply"), QStringLiteral("is not an object"));
    return json.object();
}

Song readSong(Reader &reader, const QJsonValue &value, const QString &where)
{
    const QJsonObject object = reader.object(value, where);
    Song song;
    song.id = reader.text(object, where + QStringLiteral(".id"));
    song.name = reader.text(object, where + QStringLiteral(".name"));
    song.uri = reader.text(object, where + QStringLiteral(".uri"));
    const QString artistsAt = where + QStringLiteral(".artists");
    const QJsonArray artists = reader.array(object, artistsAt);
    // An empty list passes; a bad entry ends the loop, as nothing read after it would be used.
    for (qsizetype i = 0; i < artists.size() && !reader.failed(); ++i) {
        const QJsonObject artist = reader.object(artists.at(i), item(artistsAt, i));
        song.artists.append(Artist{reader.text(artist, item(artistsAt, i) + QStringLiteral(".name"))});
    }
    const QJsonObject album = reader.object(object, where + QStringLiteral(".album"));
    const QString imagesAt = where + QStringLiteral(".album.images");
    const QJsonArray images = reader.array(album, imagesAt);
    for (qsizetype i = 0; i < images.size() && !reader.failed(); ++i) {
        const QJsonObject image = reader.object(images.at(i), item(imagesAt, i));
        song.album.images.append(Artwork{reader.text(image, item(imagesAt, i) + QStringLiteral(".url"))});
    }
    return song;
}

} // namespace

Reading<SearchResponse> readSearchResponse(const QByteArray &body)
{
    Reader reader;
    const QJsonObject top = document(reader, body);
    const QJsonObject tracks = reader.object(top, QStringLiteral("tracks"));
    const QJsonArray items = reader.array(tracks, QStringLiteral("tracks.items"));
    SearchResponse response;
    // Ten songs are asked for; whatever follows them is not read, nor can it fail the reply.
    for (qsizetype i = 0;
        i < items.size() && response.tracks.items.size() < WebSearch::resultLimit && !reader.failed(); ++i) {
        // The service leaves a null where it withholds a track; the others are still good.
        if (items.at(i).isNull())
            continue;
        // The path uses the position in the reply, not in the result: after a null at 0, the first
        // song kept is still named tracks.items[1].
        response.tracks.items.append(readSong(reader, items.at(i), item(QStringLiteral("tracks.items"), i)));
    }
    // One bad song among those read discards the songs already collected.
    if (reader.failed())
        return reader.problem();
    return response;
}

Reading<Token> readToken(const QByteArray &body)
{
    Reader reader;
    const QJsonObject top = document(reader, body);
    Token token;
    token.access_token = reader.text(top, QStringLiteral("access_token"));
    token.token_type = reader.text(top, QStringLiteral("token_type"));
    // Zero and negative numbers pass as well, so arithmetic on the lifetime needs its own bounds.
    token.expires_in = reader.integer(top, QStringLiteral("expires_in"));
    // Read without required(), which would fail a reply that brings no new refresh token; absent
    // and null both leave the optional empty.
    const QJsonValue refresh = top.value(QStringLiteral("refresh_token"));
    if (refresh.isString())
        token.refresh_token = refresh.toString();
    else if (!refresh.isUndefined() && !refresh.isNull())
        reader.fail(QStringLiteral("refresh_token"), QStringLiteral("is not text"));
    if (reader.failed())
        return reader.problem();
    return token;
}
