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
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setTransferTimeout(transferTimeoutMs);
        qAddPostRoutine(endNetwork);
    }
    return *manager;
}

void limitDuration(QNetworkReply *reply, std::chrono::milliseconds deadline)
{
    QTimer::singleShot(deadline, reply, &QNetworkReply::abort);
}

void prepareNetwork()
{
    QThreadPool::globalInstance()->start([] { QSslConfiguration::defaultConfiguration(); });
}

QNetworkAccessManager *NetworkFactory::create(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    manager->setTransferTimeout(transferTimeoutMs);
    return manager;
}
