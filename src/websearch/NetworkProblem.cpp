/*
 * Sorts a finished QNetworkReply into transport failure, HTTP status and requested wait, which
 * callers branch on.
 */
#include "NetworkProblem.h"

#include "Constants.h"
#include "RetryAfter.h"

#include <QDateTime>
#include <QNetworkReply>

#include <algorithm>

Problem transportProblem(const QNetworkReply &reply, bool cancelledByCaller)
{
    // Qt can report a transfer time-out with the same code as an abort, so cancelledByCaller has
    // to tell them apart.
    if (reply.error() == QNetworkReply::OperationCanceledError && !cancelledByCaller)
        return Problem{
            QStringLiteral("QNetworkReply"), QNetworkReply::TimeoutError, WebSearchTexts::requestTimedOut()};
    return Problem{QStringLiteral("QNetworkReply"), int(reply.error()), reply.errorString()};
}

int httpStatus(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool failedInTransport(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    // Errors drawn from HTTP statuses start at ContentAccessDenied (201), so a 404 does not count;
    // ProtocolFailure (399) lies above that bound and must be named.
    return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

std::optional<std::chrono::milliseconds> retryAfter(const QNetworkReply &reply)
{
    return retryAfter(reply.rawHeader(QByteArrayLiteral("Retry-After")), QDateTime::currentDateTimeUtc());
}
