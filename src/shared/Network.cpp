#include "Network.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace {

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
        manager->setTransferTimeout(60'000);
        qAddPostRoutine(endNetwork);
    }
    return *manager;
}
