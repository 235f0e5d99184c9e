#include "RetryAfter.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

std::optional<std::chrono::milliseconds> retryAfter(const QByteArray &header, const QDateTime &now)
{
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool number = false;
    const qulonglong seconds = value.toULongLong(&number);
    // Held within a year, so that no value can overflow the clock.
    constexpr qulonglong longest = 365ull * 24 * 3600;
    if (number)
        return std::chrono::seconds(std::min(seconds, longest));
    // HTTP dates are written "Sun, 06 Nov 1994 08:49:37 GMT", always in English and in UTC.
    const QDateTime read = QLocale::c().toDateTime(
        QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    const QDateTime date(read.date(), read.time(), QTimeZone::utc());
    if (!date.isValid())
        return std::nullopt;
    const qint64 ms = now.msecsTo(date);
    return std::chrono::milliseconds(std::clamp<qint64>(ms, 0, qint64(longest) * 1000));
}
