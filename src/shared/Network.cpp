#include "Network.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>

namespace {

constexpr int transferTimeoutMs = 60'000;

QPointer<QNetworkAccessManager> manager;

// Set on a reply that limitBody() aborted.
constexpr char tooLargeProperty[] = "quilloBodyTooLarge";

// Ends the client while the application object is still whole: its transfer thread, shut down
// any later, reaches for the application that is already gone.
void endNetwork()
{
    delete manager.data();
}

} // namespace

QNetworkAccessManager &network()
{
    if (!manager) {
        manager = makeNetworkClient(QCoreApplication::instance());
        qAddPostRoutine(endNetwork);
    }
    return *manager;
}

QNetworkAccessManager *makeNetworkClient(QObject *parent)
{
    auto *client = new QNetworkAccessManager(parent);
    client->setTransferTimeout(transferTimeoutMs);
    return client;
}

void limitDuration(QNetworkReply *reply, std::chrono::milliseconds deadline)
{
    // A child of the reply rather than QTimer::singleShot, whose timer object outlives the reply
    // until it fires: one per transfer for a whole minute.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(deadline);
}

void limitBody(QNetworkReply *reply, qint64 limit)
{
    // A compressed body may come whole, with the reply already finished: it is refused all the same.
    const auto check = [reply, limit] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > limit || reply->bytesAvailable() > limit) {
            reply->setProperty(tooLargeProperty, true);
            if (!reply->isFinished())
                reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QIODevice::readyRead, reply, check);
}

bool bodyTooLarge(const QNetworkReply &reply)
{
    // The client itself stops undoing a compression whose ratio marks a bomb, and keeps only the
    // compressed bytes.
    return reply.property(tooLargeProperty).toBool()
        || (reply.error() == QNetworkReply::UnknownContentError
            && reply.hasRawHeader(QByteArrayLiteral("Content-Encoding")));
}

void prepareNetwork()
{
    QThreadPool::globalInstance()->start([] { QSslConfiguration::defaultConfiguration(); });
}

QNetworkAccessManager *NetworkFactory::create(QObject *parent)
{
    return makeNetworkClient(parent);
}
