/*
 * Turns a seven-item script reply into a PlayerStatus. A reply of another length is rejected
 * whole, while a missing or unreadable item only falls back to its own default, so the other items
 * still count. Position and duration arrive as text and go through parseNumber.
 */
#include "PlayerStatus.h"

#include "PlaybackConstants.h"

#include <charconv>

std::optional<double> parseNumber(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *begin = bytes.constData();
    const char *const end = begin + bytes.size();
    // from_chars takes no explicit plus sign, which the C reading allows once.
    if (begin != end && *begin == '+') {
        ++begin;
        // Once the plus is skipped, from_chars would accept the rest of "+-5" as -5, so a second
        // sign is refused here.
        if (begin != end && (*begin == '+' || *begin == '-'))
            return std::nullopt;
    }
    double value = 0;
    const auto [stop, failure] = std::from_chars(begin, end, value);
    // "12.5" is read to its end and accepted; "12.5s" stops early and "" fails, so both give
    // nothing.
    if (failure != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<PlayerStatus> PlayerStatus::read(const ScriptReply &reply)
{
    if (reply.numberOfItems() != playback::statusItemCount)
        return std::nullopt;

    PlayerStatus status;
    status.title = reply.text(1).value_or(QString());
    if (status.title.isEmpty())
        status.title = playback::untitledTitle;
    status.artist = reply.text(2).value_or(QString());
    status.artwork = reply.text(3).value_or(QString());
    status.playing = reply.boolean(4).value_or(false);
    status.position = parseNumber(reply.text(5).value_or(QStringLiteral("0"))).value_or(0);
    // Milliseconds to seconds, never below one second (so a NaN also gives one second).
    const double seconds = parseNumber(reply.text(6).value_or(QStringLiteral("1000"))).value_or(1000) / 1000;
    // "215000" becomes 215 seconds, while "400" becomes 0.4 and is raised to 1.
    status.duration = seconds > 1 ? seconds : 1;
    status.volume = reply.int32(7).value_or(int(playback::initialVolume));
    return status;
}
