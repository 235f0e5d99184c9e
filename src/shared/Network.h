#pragma once

#include <QQmlNetworkAccessManagerFactory>

class QNetworkAccessManager;

// The one HTTP client of the process, made on first use on the GUI thread.
// Every transfer gives up after 60 seconds.
QNetworkAccessManager &network();

// Loads the TLS backend and its default configuration on a pool thread: the first transfer
// would otherwise pay for them on the GUI thread, in the middle of drawing the first frame.
void prepareNetwork();

// Gives a QML engine's own downloads the limits of the program's client: its transfer time-out.
class NetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
