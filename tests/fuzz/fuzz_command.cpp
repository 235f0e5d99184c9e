// The numbers a command sends, made from any double (a volume, a position), the names it checks
// (a track link, an object path), and the line a failed call shows for any error name and text.
#include "playback/MprisRequest.h"
#include "playback/PlaybackFailure.h"

#include <QDBusObjectPath>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // QDBusObjectPath warns about every invalid path it is given.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // A failed call always has a line to show.
    const qsizetype split = text.indexOf(u'\n');
    const PlaybackFailure failure
        = PlaybackFailure::fromBusError(text.left(split), split < 0 ? QString() : text.mid(split + 1));
    if (failure.message.isEmpty())
        std::abort();

    // A track link is the prefix and letters or digits, and what SetPosition takes as a track id
    // is a path the bus takes too.
    if (mpris::isTrackUri(text)) {
        const QString id = text.mid(14);
        if (!text.startsWith(QLatin1String("spotify:track:")) || id.isEmpty())
            std::abort();
        for (const QChar c : id) {
            if (c.unicode() > 127 || !c.isLetterOrNumber())
                std::abort();
        }
    }
    if (mpris::isObjectPath(text) && QDBusObjectPath(text).path() != text)
        std::abort();

    // The same bytes as a volume and as a position.
    if (size >= sizeof(double)) {
        double number = 0;
        std::memcpy(&number, data, sizeof number);
        // The volume set is a whole percent, and between 0 and 1 for what the slider gives.
        const double fraction = mpris::volumeFraction(number);
        if (!std::isfinite(fraction) || std::abs(fraction * 100 - std::round(fraction * 100)) > 1e-6)
            std::abort();
        if (number >= 0 && number <= 100 && (fraction < 0 || fraction > 1 || fraction * 100 > number + 1e-9))
            std::abort();
        // Every position that is a number is sent; up to about 30 years, to the microsecond.
        const std::optional<qint64> microseconds = mpris::positionMicroseconds(number);
        if (std::isfinite(number) != microseconds.has_value())
            std::abort();
        if (microseconds && std::abs(number) < 1e9 && std::abs(double(*microseconds) / 1e6 - number) > 1e-6)
            std::abort();
    }
    return 0;
}
