/*
 * Fetches the body of one URL in a coroutine. The guards are attached right after the request
 * starts, and the body is read only once the wait on the reply ends without a cancel, an error or
 * a status other than 200.
 */
#include "ArtDownload.h"

#include "shared/Network.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Aborts reply as soon as its declared length or what has arrived passes limit.
void limitSize(QNetworkReply *reply, qint64 limit)
{
    // A declared length can end the transfer before the body arrives. When the header is absent,
    // known stays false and the count of received bytes below decides.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit] {
        bool known = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > limit)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit)
            reply->abort();
    });
}

} // namespace

QCoro::Task<std::optional<QByteArray>> downloadArt(
    QUrl url, CancelToken token, std::chrono::milliseconds deadline)
{
    const OwnedReply reply(network().get(QNetworkRequest(url)));
    limitSize(reply.get(), artByteLimit);
    limitDuration(reply.get(), deadline);
    co_await finished(reply.get(), token);
    // A guard's abort shows up here as a reply error, so it needs no flag of its own.
    if (token->isCancelled() || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    co_return reply->readAll();
}
