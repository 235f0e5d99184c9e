#pragma once

#include <QQmlNetworkAccessManagerFactory>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

// The one HTTP client of the process, made on first use on the GUI thread.
// Every transfer gives up after 60 seconds.
QNetworkAccessManager &network();

// Aborts reply unless it has finished within deadline of now. The client's transfer time-out
// only ends a transfer that falls silent; a server sending a byte now and then would hold it open
// for ever.
void limitDuration(QNetworkReply *reply, std::chrono::milliseconds deadline);

// Loads the TLS backend and its default configuration on a pool thread: the first transfer
// would otherwise pay for them on the GUI thread, in the middle of drawing the first frame.
void prepareNetwork();

// Gives a QML engine's own downloads the limits of the program's client: its transfer time-out.
class NetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
