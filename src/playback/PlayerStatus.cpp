#include "PlayerStatus.h"

#include "PlaybackConstants.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>

namespace {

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

QString text(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// xesam:artist is a list of names, of which blank ones say nothing; a lone text is taken as it is.
QString artistNames(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    QStringList names;
    if (value.typeId() == QMetaType::QStringList) {
        names = value.toStringList();
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &name : value.toList()) {
            if (name.typeId() == QMetaType::QString)
                names << name.toString();
        }
    }
    names.removeIf(isBlank);
    return names.join(QStringLiteral(", "));
}

// Episodes are "/com/spotify/episode/<id>", or "spotify:episode:<id>" from older clients.
bool isEpisode(const QVariant &trackId)
{
    const QString id = text(trackId);
    return id.startsWith(QLatin1String("/com/spotify/episode/"))
        || id.startsWith(QLatin1String("spotify:episode:"));
}

// An episode names no artist (xesam:artist is [""]) and its show as the album: the show then
// stands where the artist would.
QString artistOf(const QVariantMap &metadata)
{
    const QString names = artistNames(metadata.value(QStringLiteral("xesam:artist")));
    const QString show = text(metadata.value(QStringLiteral("xesam:album")));
    if (isEpisode(metadata.value(QStringLiteral("mpris:trackid"))) && isBlank(names) && !isBlank(show))
        return show;
    return names;
}

double secondsOf(const QVariant &microseconds)
{
    const auto value = number(microseconds);
    return value && std::isfinite(*value) ? *value / 1e6 : 0;
}

// mpris:length arrives as int64 or uint64 microseconds; it counts in whole milliseconds, and
// never below one second.
double durationOf(const QVariant &microseconds)
{
    double milliseconds = 1000;
    switch (microseconds.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        milliseconds = double(microseconds.toLongLong() / 1000);
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        milliseconds = double(microseconds.toULongLong() / 1000);
        break;
    case QMetaType::Double:
        if (std::isfinite(microseconds.toDouble()))
            milliseconds = std::trunc(microseconds.toDouble() / 1000);
        break;
    default:
        break;
    }
    const double seconds = milliseconds / 1000;
    return seconds > 1 ? seconds : 1;
}

// Volume is a fraction; the panel shows whole percent. A value that is no such number says nothing.
double volumeOf(const QVariant &fraction)
{
    const auto value = number(fraction);
    if (!value || !std::isfinite(*value) || std::abs(*value * 100) > std::numeric_limits<qint32>::max())
        return playback::initialVolume;
    return double(std::lround(*value * 100));
}

} // namespace

PlayerStatus PlayerStatus::read(const QVariantMap &properties)
{
    PlayerStatus status;
    status.volume = volumeOf(properties.value(QStringLiteral("Volume")));
    // A player without the property offers no such switch; asking for it would only fail.
    status.offersShuffle = properties.contains(QStringLiteral("Shuffle"));
    status.offersRepeat = properties.contains(QStringLiteral("LoopStatus"));
    const QString state = text(properties.value(QStringLiteral("PlaybackStatus")));
    if (state == QLatin1String("Stopped")) {
        status.title = PlaybackTexts::untitled();
        return status;
    }
    const QVariantMap metadata = properties.value(QStringLiteral("Metadata")).toMap();
    status.title = text(metadata.value(QStringLiteral("xesam:title")));
    if (status.title.isEmpty())
        status.title = PlaybackTexts::untitled();
    status.artist = artistOf(metadata);
    status.artwork = artworkUrl(text(metadata.value(QStringLiteral("mpris:artUrl"))));
    status.playing = state == QLatin1String("Playing");
    status.position = secondsOf(properties.value(QStringLiteral("Position")));
    status.duration = durationOf(metadata.value(QStringLiteral("mpris:length")));
    return status;
}

QString PlayerStatus::artworkUrl(const QString &reported)
{
    // Older clients name art on open.spotify.com, which answers 404; the image host has it.
    static const QRegularExpression openImage(QRegularExpression::anchoredPattern(
        QStringLiteral("https?://open\\.spotify\\.com/image/([A-Za-z0-9]+)")));
    if (const auto match = openImage.match(reported); match.hasMatch())
        return QStringLiteral("https://i.scdn.co/image/") + match.captured(1);
    return reported;
}
