/*
 * Turns a script text into a typed request and carries it out as calls on the MprisPlayer. run()
 * compiles first, so a text of no known form ends there without touching the player. execute()
 * then picks a handler by the request's type: the status request maps the player's properties to
 * reply items, while commands report an error or an empty result. The script's timeout goes in
 * full to every player call, also when one request makes two or three.
 */
#include "ScriptInterpreter.h"

#include "PlaybackConstants.h"
#include "PlayerStatus.h"
#include "ScriptText.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Merges the call operators of several lambdas into one object, so std::visit picks the handler by
// type. A request type without a matching lambda fails to compile.
template <class... Ts> struct overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <class... Ts> overloaded(Ts...) -> overloaded<Ts...>;

// Anchors the pattern as a group, so a match covers the whole text and both sides of an
// alternation are anchored. Callers keep the result in a static to compile it once.
QRegularExpression whole(const QString &pattern, QRegularExpression::PatternOptions options = {})
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern), options);
}

// Fixed texts are compared first, then the forms with an argument. The prefixes enter those
// patterns unescaped, so a character special to regular expressions would act as one.
std::optional<ScriptRequest> compileCommand(const QString &command)
{
    if (command == playback::playPauseCommand)
        return request::Method{QStringLiteral("PlayPause")};
    if (command == playback::previousTrackCommand)
        return request::Method{QStringLiteral("Previous")};
    if (command == playback::nextTrackCommand)
        return request::Method{QStringLiteral("Next")};
    if (command == playback::toggleShuffleCommand)
        return request::ToggleShuffle{};
    if (command == playback::toggleRepeatCommand)
        return request::ToggleRepeat{};

    static const QRegularExpression volume(
        whole(playback::volumeCommandPrefix + QStringLiteral("(-?\\d{1,10})")));
    if (const auto match = volume.match(command); match.hasMatch()) {
        bool ok = false;
        // Ten digits can still overflow an int: 3000000000 matches the pattern, fails here and
        // gives nothing. What fits passes as it is, -5 included.
        const int percent = match.captured(1).toInt(&ok);
        return ok ? std::optional<ScriptRequest>(request::SetVolume{percent}) : std::nullopt;
    }
    static const QRegularExpression position(
        whole(playback::positionCommandPrefix + QStringLiteral("(-?\\d+(?:\\.\\d+)?)")));
    if (const auto match = position.match(command); match.hasMatch()) {
        const auto seconds = parseNumber(match.captured(1));
        // The pattern sets no limit on the digits, so a long enough run lies beyond the range of a
        // double. An infinity must not reach the request.
        if (!seconds || !std::isfinite(*seconds))
            return std::nullopt;
        return request::SetPosition{*seconds};
    }
    static const QRegularExpression track(
        whole(playback::playTrackCommandPrefix + QStringLiteral("\"([^\"\\n]*)\"")));
    if (const auto match = track.match(command); match.hasMatch())
        return request::PlayTrack{match.captured(1)};
    return std::nullopt;
}

std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Double:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

// Rounds to the nearest integer and pins what does not fit to the ends of the range. NaN becomes
// 0.
qint64 clampedToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lowest = double(std::numeric_limits<qint64>::min());
    constexpr double highest = double(std::numeric_limits<qint64>::max());
    if (value <= lowest)
        return std::numeric_limits<qint64>::min();
    // The largest qint64 is 2^63 - 1, which as a double rounds up to 2^63. Comparing with >=
    // catches 2^63 itself, which llround could not represent.
    if (value >= highest)
        return std::numeric_limits<qint64>::max();
    return qint64(std::llround(value));
}

QVariant textItem(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value : QVariant();
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// xesam:artist is a list of names, of which blank ones say nothing; a lone text is taken as it is.
QVariant artistNames(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value;
    QStringList names;
    if (value.typeId() == QMetaType::QStringList) {
        names = value.toStringList();
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &name : value.toList()) {
            if (name.typeId() == QMetaType::QString)
                names << name.toString();
        }
    } else {
        // A value that is neither text nor list counts as missing, unlike a list of blanks, which
        // gives an empty text.
        return QVariant();
    }
    // A list of "A", " " and "B" becomes "A, B".
    names.removeIf(isBlank);
    return names.join(QStringLiteral(", "));
}

// Episodes are "/com/spotify/episode/<id>", or "spotify:episode:<id>" from older clients.
bool isEpisode(const QVariant &trackId)
{
    const QString id = trackId.toString();
    return id.startsWith(QLatin1String("/com/spotify/episode/"))
        || id.startsWith(QLatin1String("spotify:episode:"));
}

// An episode names no artist (xesam:artist is [""]) and its show as the album: the show then
// stands where the artist would.
QVariant artistItem(const QVariantMap &metadata)
{
    const QVariant names = artistNames(metadata.value(QStringLiteral("xesam:artist")));
    const QVariant show = metadata.value(QStringLiteral("xesam:album"));
    // An absent artist counts as blank too, because an invalid QVariant converts to an empty text.
    // A music track with a blank artist keeps it: the album stands in for episodes alone.
    if (isEpisode(metadata.value(QStringLiteral("mpris:trackid"))) && isBlank(names.toString())
        && show.typeId() == QMetaType::QString && !isBlank(show.toString()))
        return show;
    return names;
}

QVariant artworkItem(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return QVariant();
    return ScriptInterpreter::artworkUrl(value.toString());
}

QVariant secondsItem(const QVariant &microseconds)
{
    const auto value = number(microseconds);
    return value ? QVariant(scripttext::decimalText(*value / 1e6)) : QVariant();
}

// mpris:length arrives as int64 or uint64 microseconds; the item is whole milliseconds.
QVariant millisecondsItem(const QVariant &microseconds)
{
    // Integers are divided in their own signedness, without a detour through double that could
    // lose low digits. The remainder is cut off: 83250999 gives "83250".
    switch (microseconds.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(microseconds.toLongLong() / 1000);
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return QString::number(microseconds.toULongLong() / 1000);
    case QMetaType::Double:
        if (std::isfinite(microseconds.toDouble()))
            return scripttext::decimalText(std::trunc(microseconds.toDouble() / 1000));
        return QVariant();
    default:
        return QVariant();
    }
}

// Turns a fraction into a whole percentage, rounded because 0.29 * 100 comes out just below 29 in
// binary and a cast would give 28.
QVariant volumeItem(const QVariant &fraction)
{
    const auto value = number(fraction);
    if (!value || !std::isfinite(*value) || std::abs(*value * 100) > std::numeric_limits<qint32>::max())
        return QVariant();
    return qint32(std::lround(*value * 100));
}

} // namespace

ScriptInterpreter::ScriptInterpreter(std::unique_ptr<MprisPlayer> player)
    : m_player(std::move(player))
{ }

std::optional<ScriptResult> ScriptInterpreter::run(const QString &text)
{
    const auto script = compile(text);
    if (!script)
        return std::nullopt;
    return execute(*script);
}

std::optional<CompiledScript> ScriptInterpreter::compile(const QString &text)
{
    // The dot has to match line breaks too, or a source of several lines would not compile. Six
    // digits at most keep the number within an int.
    static const QRegularExpression wrapper(
        whole(QStringLiteral("with timeout of (\\d{1,6}) seconds\\n(.*)\\nend timeout"),
            QRegularExpression::DotMatchesEverythingOption));
    const auto match = wrapper.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int seconds = match.captured(1).toInt();
    if (seconds < 1)
        return std::nullopt;
    const std::chrono::milliseconds timeout = std::chrono::seconds(seconds);

    const QString source = match.captured(2);
    if (source == playback::statusScript)
        return CompiledScript{timeout, request::Status{}};
    if (!source.startsWith(playback::commandPrefix) || source.contains(u'\n'))
        return std::nullopt;
    std::optional<ScriptRequest> command = compileCommand(source.mid(playback::commandPrefix.size()));
    if (!command)
        return std::nullopt;
    std::optional<CompiledScript> script(std::in_place);
    script->timeout = timeout;
    script->request = std::move(*command);
    return script;
}

// Readers address the items by position, so both branches must keep the same order: title, artist,
// artwork, playing, position in seconds, length in milliseconds, volume in percent.
ScriptReply ScriptInterpreter::statusReply(const QVariantMap &properties)
{
    const QString state = properties.value(QStringLiteral("PlaybackStatus")).toString();
    const QVariant volume = volumeItem(properties.value(QStringLiteral("Volume")));
    ScriptReply reply;
    // A player without the property offers no such switch; asking for it would only fail.
    reply.offersShuffle = properties.contains(QStringLiteral("Shuffle"));
    reply.offersRepeat = properties.contains(QStringLiteral("LoopStatus"));
    if (state == QLatin1String("Stopped")) {
        reply.items
            = {QString(), QString(), QString(), false, QStringLiteral("0"), QStringLiteral("1000"), volume};
        return reply;
    }
    const QVariantMap metadata = properties.value(QStringLiteral("Metadata")).toMap();
    // Without metadata the map is empty, and title, artist, artwork and length come out as missing
    // items. A state such as Paused counts as not playing.
    reply.items = {
        textItem(metadata.value(QStringLiteral("xesam:title"))),
        artistItem(metadata),
        artworkItem(metadata.value(QStringLiteral("mpris:artUrl"))),
        state == QLatin1String("Playing"),
        secondsItem(properties.value(QStringLiteral("Position"))),
        millisecondsItem(metadata.value(QStringLiteral("mpris:length"))),
        volume,
    };
    return reply;
}

QString ScriptInterpreter::artworkUrl(const QString &reported)
{
    // Older clients name art on open.spotify.com, which answers 404; the image host has it.
    static const QRegularExpression openImage(
        whole(QStringLiteral("https?://open\\.spotify\\.com/image/([A-Za-z0-9]+)")));
    if (const auto match = openImage.match(reported); match.hasMatch())
        return QStringLiteral("https://i.scdn.co/image/") + match.captured(1);
    return reported;
}

bool ScriptInterpreter::isObjectPath(const QString &text)
{
    // Accepts "/" and "/a/b"; refuses an empty text, "/a/", "//a" and, because of the colons, ids
    // such as "spotify:track:x".
    static const QRegularExpression path(whole(QStringLiteral("/|(/[A-Za-z0-9_]+)+")));
    return path.match(text).hasMatch();
}

ScriptResult ScriptInterpreter::execute(const CompiledScript &script)
{
    const auto timeout = script.timeout;
    MprisPlayer &player = *m_player;
    // Also used for calls that succeed: error is empty then, and the result holds neither reply
    // nor error.
    const auto failure = [](const BusAnswer &answer) { return ScriptResult{std::nullopt, answer.error}; };

    return std::visit(
        overloaded{
            [&](const request::Status &) {
                const BusAnswer answer = player.properties(timeout);
                if (answer.error)
                    return failure(answer);
                return ScriptResult{statusReply(answer.value.toMap()), std::nullopt};
            },
            [&](const request::Method &method) { return failure(player.call(method.name, timeout)); },
            [&](const request::ToggleShuffle &) {
                // The present value must be known before its opposite can be set, so a failed read
                // ends the request with nothing written.
                const BusAnswer shuffle = player.property(QStringLiteral("Shuffle"), timeout);
                if (shuffle.error)
                    return failure(shuffle);
                return failure(
                    player.setProperty(QStringLiteral("Shuffle"), !shuffle.value.toBool(), timeout));
            },
            [&](const request::ToggleRepeat &) {
                const BusAnswer loop = player.property(QStringLiteral("LoopStatus"), timeout);
                if (loop.error)
                    return failure(loop);
                // Any mode but None switches to None, so Track turns repeat off just as Playlist
                // does.
                const QString next = loop.value.toString() == QLatin1String("None")
                    ? QStringLiteral("Playlist")
                    : QStringLiteral("None");
                return failure(player.setProperty(QStringLiteral("LoopStatus"), next, timeout));
            },
            [&](const request::SetVolume &volume) {
                // Reverse of volumeItem(): 37 becomes 0.37. Dividing by 100.0 keeps the fraction
                // that integer division would drop.
                return failure(player.setProperty(QStringLiteral("Volume"), volume.percent / 100.0, timeout));
            },
            [&](const request::SetPosition &position) { return setPosition(position.seconds, timeout); },
            [&](const request::PlayTrack &track) { return failure(player.openUri(track.uri, timeout)); },
        },
        script.request);
}

// SetPosition needs the current track's id as an object path; an old client that names its
// tracks "spotify:track:…" only lets us seek by the difference from where it is now.
ScriptResult ScriptInterpreter::setPosition(double seconds, std::chrono::milliseconds timeout)
{
    const qint64 target = clampedToInt64(seconds * 1e6);
    const BusAnswer metadata = m_player->property(QStringLiteral("Metadata"), timeout);
    if (metadata.error)
        return {std::nullopt, metadata.error};
    const QString trackId = metadata.value.toMap().value(QStringLiteral("mpris:trackid")).toString();
    // A missing id reads as an empty text, fails this test and takes the seek below.
    if (isObjectPath(trackId))
        return {std::nullopt, m_player->setPosition(trackId, target, timeout).error};

    const BusAnswer position = m_player->property(QStringLiteral("Position"), timeout);
    if (position.error)
        return {std::nullopt, position.error};
    const double now = number(position.value).value_or(0);
    // With 83.25 seconds wanted and 80000000 microseconds played, the offset is 3250000; going
    // back makes it negative. A position that is no number counts as 0.
    return {std::nullopt, m_player->seek(clampedToInt64(seconds * 1e6 - now), timeout).error};
}
