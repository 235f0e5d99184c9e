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

void prepareNetwork()
{
    QThreadPool::globalInstance()->start([] { QSslConfiguration::defaultConfiguration(); });
}

QNetworkAccessManager *NetworkFactory::create(QObject *parent)
{
    return makeNetworkClient(parent);
}
