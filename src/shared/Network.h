#pragma once

#include <QQmlNetworkAccessManagerFactory>

class QNetworkAccessManager;

// The one HTTP client of the process, made on first use on the GUI thread.
// Every transfer gives up after 60 seconds.
QNetworkAccessManager &network();

// Gives a QML engine's own downloads the limits of the program's client: its transfer time-out.
class NetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
