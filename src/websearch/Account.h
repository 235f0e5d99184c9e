#pragma once

#include "shared/Cancellation.h"
#include "shared/Problem.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QDBusServiceWatcher;
class QTcpServer;
class QTcpSocket;
class Renewal;
struct SignInRequest;

// The user's connection to the Spotify Web API: the client ID, the browser sign-in, the refresh
// token (kept in the Secret Service) and the access token renewed with it. One lives for the
// whole process; everything happens on the GUI thread.
class Account : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program makes the one Account.")
    Q_PROPERTY(QString clientID READ clientID WRITE setClientID NOTIFY clientIDChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool authorizing READ authorizing NOTIFY authorizingChanged)
    Q_PROPERTY(QString redirect READ redirectURI CONSTANT)

public:
    // The redirect registered in the user's developer app.
    static const QString redirect;

    // Signs in at the accounts service's published host.
    explicit Account(QObject *parent = nullptr);
    // Signs in at accountsService instead, and gives a sign-in signInTimeout to finish.
    explicit Account(const QUrl &accountsService,
        std::chrono::milliseconds signInTimeout = std::chrono::seconds(180), QObject *parent = nullptr);
    ~Account() override;

    QString clientID() const { return m_clientID; }
    void setClientID(const QString &clientID);
    bool connected() const { return m_connected; }
    bool authorizing() const { return m_authorizing; }

    // Milliseconds since the epoch. A suspended computer's monotonic clock stands still while the
    // wall clock moves on: token lifetimes are kept on this one.
    using WallClock = std::function<qint64()>;
    // Reads the time from now instead of the system clock.
    void setWallClock(WallClock now) { m_now = std::move(now); }

    // How long a request to the token endpoint may take from its start (30 seconds unless set).
    void setRequestDeadline(std::chrono::milliseconds deadline) { m_requestDeadline = deadline; }

    // Reads the stored connection in the background; the program calls this once at launch.
    Q_INVOKABLE void restoreConnection();
    // Starts a browser sign-in with the client ID in clientID.
    Q_INVOKABLE void connect();
    // Forgets the connection, here and in the Secret Service, and stops a sign-in.
    Q_INVOKABLE void disconnect();

    // An access token to send, or why there is none.
    using Access = std::variant<QString, Problem>;
    // The access token in hand until it expires, then a renewed one. Every caller that finds it
    // expired waits for the same renewal, which goes on when a caller stops waiting: the service
    // may already have issued a new refresh token that must be kept.
    QCoro::Task<Access> access();
    // The service turned accessToken down before its time (revoked, or expired early): the next
    // access() renews, unless a renewal has replaced it meanwhile.
    void accessTurnedDown(const QString &accessToken);

    // Makes token the connection's refresh token and puts it in place of every stored one. When
    // the keyring does not take it, the token is kept here and saved again once the keyring may
    // take it (at retrySaving(), or when a Secret Service appears on the bus).
    QCoro::Task<std::optional<Problem>> storeRefresh(QString token);
    // Whether the refresh token in use has not reached the keyring yet.
    bool refreshUnsaved() const { return m_refreshUnsaved; }
    // Offers the keyring the refresh token it has not taken yet, unless an offer is under way.
    void retrySaving();

    // Posts form to the token endpoint and takes the new tokens; nothing on success.
    QCoro::Task<std::optional<Problem>> token(QMap<QString, QString> form, CancelToken cancel);

signals:
    void clientIDChanged();
    void connectedChanged();
    void authorizingChanged();
    // Something for the user to read: how a sign-in goes, what became of the stored connection.
    void messagePosted(const QString &message);
    // The refresh token kept in memory has reached the keyring after all.
    void refreshSaved();
    // The token endpoint asked for no requests for wait.
    void pauseAsked(std::chrono::milliseconds wait);
    // Every disconnect() ends with this, also one without a connection (a sign-in starts with
    // one): whatever was made with the connection goes with it.
    void disconnected();

private:
    QCoro::Task<void> restore(qint64 snapshot);
    QCoro::Task<void> forget(qint64 connection);
    QCoro::Task<bool> saveRefresh();
    QCoro::Task<void> renew(std::shared_ptr<Renewal> renewal);
    void stopRenewal();
    void endConnection(const QString &message);
    void acceptCallback(QTcpServer *listener, const SignInRequest &request);
    void answerCallback(QTcpSocket *socket, QTcpServer *listener, const SignInRequest &request);
    QCoro::Task<void> exchangeCode(QString code, SignInRequest request);
    QCoro::Task<void> expireSignIn(CancelToken token);
    void dropListener();

    void setConnected(bool connected);
    void setAuthorizing(bool authorizing);
    QString redirectURI() const { return redirect; }

    QString m_clientID;
    bool m_connected = false;
    bool m_authorizing = false;

    QString m_access;
    qint64 m_expiry; // milliseconds since the epoch; renew once now is not before it
    QString m_refreshToken;
    bool m_refreshUnsaved = false; // m_refreshToken still has to reach the keyring
    bool m_savingRefresh = false;
    QDBusServiceWatcher *m_keyringWatcher = nullptr;
    QPointer<QTcpServer> m_listener;
    CancelToken m_timeout;
    qint64 m_connectionGeneration = 0;

    const QUrl m_accountsService;
    const std::chrono::milliseconds m_signInTimeout;
    std::chrono::milliseconds m_requestDeadline;
    std::shared_ptr<Renewal> m_renewal; // the renewal running now, if any
    WallClock m_now;
};
