#include "NetworkProblem.h"

#include "Constants.h"

#include <QDateTime>
#include <QLocale>
#include <QNetworkReply>

#include <algorithm>

Problem transportProblem(const QNetworkReply &reply, bool cancelledByCaller)
{
    if (reply.error() == QNetworkReply::OperationCanceledError && !cancelledByCaller)
        return Problem{
            QStringLiteral("QNetworkReply"), QNetworkReply::TimeoutError, WebSearch::Text::requestTimedOut};
    return Problem{QStringLiteral("QNetworkReply"), int(reply.error()), reply.errorString()};
}

int httpStatus(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool failedInTransport(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

std::optional<std::chrono::milliseconds> retryAfter(const QNetworkReply &reply)
{
    const QByteArray value = reply.rawHeader(QByteArrayLiteral("Retry-After")).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool number = false;
    const qulonglong seconds = value.toULongLong(&number);
    // Held within a year, so that no value can overflow the clock.
    constexpr qulonglong longest = 365ull * 24 * 3600;
    if (number)
        return std::chrono::seconds(std::min(seconds, longest));
    // HTTP dates are written "Sun, 06 Nov 1994 08:49:37 GMT", always in English and in UTC.
    QDateTime date = QLocale::c().toDateTime(
        QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    date.setTimeSpec(Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    const qint64 ms = QDateTime::currentDateTimeUtc().msecsTo(date);
    return std::chrono::milliseconds(std::clamp<qint64>(ms, 0, qint64(longest) * 1000));
}
