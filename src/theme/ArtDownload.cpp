#include "ArtDownload.h"

#include "shared/Network.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <utility>

namespace {

// The art's HTTP client: made on first use, replaced once it has served artDownloadsPerClient
// downloads and the last one running has ended (deleting a client aborts what it still runs).
struct ArtClient {
    QPointer<QNetworkAccessManager> manager;
    int running = 0;
    int started = 0;
    int made = 0;
};

ArtClient &artClient()
{
    static ArtClient client;
    return client;
}

// Ends the client while the application object is still whole, as network() does.
void endArtClient()
{
    delete artClient().manager.data();
}

QNetworkAccessManager &beginDownload()
{
    ArtClient &client = artClient();
    if (!client.manager) {
        if (client.made == 0)
            qAddPostRoutine(endArtClient);
        client.manager = makeNetworkClient(QCoreApplication::instance());
        client.started = 0;
        ++client.made;
    }
    ++client.running;
    ++client.started;
    return *client.manager;
}

void endDownload()
{
    ArtClient &client = artClient();
    if (--client.running == 0 && client.started >= artDownloadsPerClient && client.manager)
        std::exchange(client.manager, nullptr)->deleteLater();
}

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
    // Declared before the reply, so the reply's deletion is queued before the client's.
    const auto ended = qScopeGuard(endDownload);
    const OwnedReply reply(beginDownload().get(QNetworkRequest(url)));
    limitSize(reply.get(), artByteLimit);
    limitDuration(reply.get(), deadline);
    co_await finished(reply.get(), token);
    if (token->isCancelled() || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    co_return reply->readAll();
}

int artClientsMade()
{
    return artClient().made;
}
