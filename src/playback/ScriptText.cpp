#include "ScriptText.h"

#include "PlaybackConstants.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace scripttext {

QString wrapped(const QString &source)
{
    return playback::timeoutHead + source + playback::timeoutTail;
}

QString commandSource(const QString &command)
{
    return playback::commandPrefix + command;
}

QString volumeText(double volume)
{
    // The slider never leaves 0 to 100; the bounds only keep the conversion defined.
    const double whole = std::trunc(volume);
    if (std::isnan(whole))
        return QStringLiteral("0");
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return QString::number(int(std::clamp(whole, lowest, highest)));
}

QString decimalText(double value)
{
    // Fixed notation never needs more than a sign, 309 digits, a point and the fraction's 17 digits.
    std::array<char, 400> buffer{};
    const auto [end, failure]
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (failure != std::errc())
        return QString();
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

QString positionText(double seconds)
{
    QString text = decimalText(seconds);
    if (std::isfinite(seconds) && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

bool isTrackUri(const QString &uri)
{
    static const QRegularExpression track(QRegularExpression::anchoredPattern(playback::trackUriPattern));
    return track.match(uri).hasMatch();
}

QString playTrackCommand(const QString &uri)
{
    return playback::playTrackCommandPrefix + u'"' + uri + u'"';
}

QString errorMessage(const ScriptError &error)
{
    if (error.number == playback::notAllowedErrorNumber)
        return playback::notAllowedMessage;
    // The bus's own sentence for a call nobody answered runs to two hundred characters.
    if (error.number == playback::timedOutErrorNumber)
        return playback::noResponseMessage;
    if (error.message)
        return *error.message;
    return playback::noResponseMessage;
}

ScriptFailure failure(const ScriptError &error)
{
    return ScriptFailure{errorMessage(error), error.number == playback::notRunningErrorNumber};
}

} // namespace scripttext
