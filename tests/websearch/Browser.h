#pragma once

#include <QDesktopServices>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

// The listener's two fixed replies, byte for byte, as a browser must receive them.
inline const QByteArray ok
    = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 46\r\nConnection: close\r\n\r\n"
      "Return to Spotify Quillo to finish connecting.";
inline const QByteArray bad
    = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 24\r\nConnection: "
      "close\r\n\r\nInvalid sign-in request.";

// Plays the user's browser: catches the authorize page the program opens, and sends real HTTP
// requests to the sign-in's loopback listener.
class Browser : public QObject
{
    Q_OBJECT

public:
    Browser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> opened;

    QString item(const QString &name) const
    {
        return opened.isEmpty() ? QString()
                                : QUrlQuery(opened.last()).queryItemValue(name, QUrl::FullyDecoded);
    }
    QString state() const { return item(QStringLiteral("state")); }

    struct Answer {
        bool connected = false; // the listener took the connection
        bool closed = false; // the program closed it
        QByteArray bytes;
    };

    // Sends bytes on a new connection and collects what comes back until the program closes it.
    static Answer send(
        const QByteArray &bytes, const QHostAddress &host = QHostAddress(QHostAddress::LocalHost))
    {
        QTcpSocket socket;
        Answer answer;
        socket.connectToHost(host, 43821);
        answer.connected
            = QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
        if (!answer.connected)
            return answer;
        socket.write(bytes);
        answer.closed = QTest::qWaitFor(
            [&] {
                answer.bytes += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        answer.bytes += socket.readAll();
        return answer;
    }

    static Answer get(const QByteArray &target)
    {
        return send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:43821\r\nUser-Agent: test\r\n\r\n");
    }

    static bool listening()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), 43821);
        const bool settled = QTest::qWaitFor(
            [&] {
                return socket.state() == QAbstractSocket::ConnectedState
                    || socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        return settled && socket.state() == QAbstractSocket::ConnectedState;
    }

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Starts a sign-in of account with the client ID services accepts, as the user does, and hands
// services the challenge the browser was sent.
template <typename Account, typename Services>
void startSignIn(Account &account, Services &services, const Browser &browser)
{
    account.setClientID(services.clientID);
    account.connect();
    services.challenge = browser.item(QStringLiteral("code_challenge"));
}
