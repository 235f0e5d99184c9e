/*
 * Turns raw numbers and text into values a request can carry, settling NaN, infinities and
 * out-of-range input before any conversion to an integer.
 */
#include "MprisRequest.h"

#include "PlaybackConstants.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mpris {

double volumeFraction(double percent)
{
    const double whole = std::trunc(percent);
    if (std::isnan(whole))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Clamping comes before the cast because converting a double beyond int's range is undefined;
    // an infinite percent therefore ends at a bound.
    return int(std::clamp(whole, lowest, highest)) / 100.0;
}

std::optional<qint64> positionMicroseconds(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    return clampedMicroseconds(seconds * 1e6);
}

qint64 clampedMicroseconds(double microseconds)
{
    if (std::isnan(microseconds))
        return 0;
    constexpr double lowest = double(std::numeric_limits<qint64>::min());
    // As a double this rounds up to 2^63, one more than qint64 holds, so >= must catch it before
    // llround.
    constexpr double highest = double(std::numeric_limits<qint64>::max());
    if (microseconds <= lowest)
        return std::numeric_limits<qint64>::min();
    if (microseconds >= highest)
        return std::numeric_limits<qint64>::max();
    return qint64(std::llround(microseconds));
}

QString nextLoopStatus(const QString &current)
{
    return current == QLatin1String("None") ? QStringLiteral("Playlist") : QStringLiteral("None");
}

bool isTrackUri(const QString &uri)
{
    static const QRegularExpression track(QRegularExpression::anchoredPattern(playback::trackUriPattern));
    return track.match(uri).hasMatch();
}

bool isObjectPath(const QString &text)
{
    // anchoredPattern groups both alternatives, so "/" and "/a/b" pass while "/a/" and an empty
    // text fail.
    static const QRegularExpression path(
        QRegularExpression::anchoredPattern(QStringLiteral("/|(/[A-Za-z0-9_]+)+")));
    return path.match(text).hasMatch();
}

} // namespace mpris
