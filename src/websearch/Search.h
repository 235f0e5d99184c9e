#pragma once

#include "Records.h"
#include "SongList.h"
#include "shared/Cancellation.h"
#include "shared/Problem.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class QDBusServiceWatcher;
class QTcpServer;
class QTcpSocket;
class Renewal;
struct SignInRequest;

// The connection to the Spotify Web API and the catalogue search: the client ID, the refresh
// token (kept in the Secret Service), the access token, and what the search view shows.
// One lives for the whole process; everything happens on the GUI thread.
class Search : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program makes the one Search.")
    Q_PROPERTY(QString clientID READ clientID WRITE setClientID NOTIFY clientIDChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The found songs as the result list shows them.
    Q_PROPERTY(SongList *songs READ songs CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool authorizing READ authorizing NOTIFY authorizingChanged)
    // The service refuses search for now (denied, a pause asked for, a server error): the view
    // offers the search in Spotify itself meanwhile.
    Q_PROPERTY(bool refused READ refused NOTIFY refusedChanged)
    Q_PROPERTY(QString redirect READ redirectURI CONSTANT)

public:
    // The redirect registered in the user's developer app.
    static const QString redirect;

    // Talks to the services' published hosts.
    explicit Search(QObject *parent = nullptr);
    // Talks to the given hosts instead, and gives a sign-in signInTimeout to finish.
    Search(const QUrl &accountsService, const QUrl &webApi,
        std::chrono::milliseconds signInTimeout = std::chrono::seconds(180), QObject *parent = nullptr);
    ~Search() override;

    QString clientID() const { return m_clientID; }
    void setClientID(const QString &clientID);
    bool connected() const { return m_connected; }
    QString message() const { return m_message; }
    SongList *songs() const { return m_songs; }
    bool loading() const { return m_loading; }
    bool authorizing() const { return m_authorizing; }
    bool refused() const { return m_refused; }

    // Milliseconds since the epoch. A suspended computer's monotonic clock stands still while the
    // wall clock moves on: token lifetimes and the service's pauses are kept on this one.
    using WallClock = std::function<qint64()>;
    // Reads the time from now instead of the system clock.
    void setWallClock(WallClock now) { m_now = std::move(now); }

    // How long a request to the services may take from its start (30 seconds unless set).
    void setRequestDeadline(std::chrono::milliseconds deadline) { m_requestDeadline = deadline; }

    // Reads the stored connection in the background; the program calls this once at launch.
    Q_INVOKABLE void restoreConnection();
    // Starts a browser sign-in with the client ID in clientID.
    Q_INVOKABLE void connect();
    // Forgets the connection, here and in the Secret Service, and stops a sign-in.
    Q_INVOKABLE void disconnect();

    // One search as the view runs it: cancelling cancel ends it without publishing.
    QCoro::Task<void> search(QString text, CancelToken cancel);
    // For views that cannot hold a token: cancels the previous search started here, then searches.
    Q_INVOKABLE void search(const QString &text);

    // Makes token the connection's refresh token and puts it in place of every stored one. When
    // the keyring does not take it, the token is kept here and saved again once the keyring may
    // take it (at the next search, or when a Secret Service appears on the bus).
    QCoro::Task<std::optional<Problem>> storeRefresh(QString token);
    // Whether the refresh token in use has not reached the keyring yet.
    bool refreshUnsaved() const { return m_refreshUnsaved; }

    // Posts form to the token endpoint and takes the new tokens; nothing on success.
    QCoro::Task<std::optional<Problem>> token(QMap<QString, QString> form, CancelToken cancel);

signals:
    void clientIDChanged();
    void connectedChanged();
    void messageChanged();
    void loadingChanged();
    void authorizingChanged();
    void refusedChanged();

private:
    QCoro::Task<void> restore(qint64 snapshot);
    QCoro::Task<void> forget(qint64 connection);
    QCoro::Task<bool> saveRefresh();
    void saveRefreshLater();
    struct Answer;
    QCoro::Task<Answer> ask(QString query, CancelToken cancel);
    Reading<QList<Song>> judge(const Answer &answer, bool &refused);
    QCoro::Task<std::optional<Problem>> renewAccess();
    QCoro::Task<void> renew(std::shared_ptr<Renewal> renewal);
    void stopRenewal();
    void endConnection(const QString &message);
    void hold(std::optional<std::chrono::milliseconds> wait, const QString &message);
    bool holding() const;
    void acceptCallback(QTcpServer *listener, const SignInRequest &request);
    void answerCallback(QTcpSocket *socket, QTcpServer *listener, const SignInRequest &request);
    QCoro::Task<void> exchangeCode(QString code, SignInRequest request);
    QCoro::Task<void> expireSignIn(CancelToken token);
    void dropListener();
    bool isCurrent(qint64 snapshot, const CancelToken &token) const;

    void setConnected(bool connected);
    void setMessage(const QString &message);
    void setLoading(bool loading);
    void setAuthorizing(bool authorizing);
    void setRefused(bool refused);
    QString redirectURI() const { return redirect; }

    QString m_clientID;
    bool m_connected = false;
    QString m_message;
    SongList *const m_songs = new SongList(this);
    bool m_loading = false;
    bool m_authorizing = false;
    bool m_refused = false;

    QString m_access;
    qint64 m_expiry; // milliseconds since the epoch; renew once now is not before it
    QString m_refreshToken;
    bool m_refreshUnsaved = false; // m_refreshToken still has to reach the keyring
    bool m_savingRefresh = false;
    QDBusServiceWatcher *m_keyringWatcher = nullptr;
    QPointer<QTcpServer> m_listener;
    CancelToken m_timeout;
    qint64 m_generation = 0;
    qint64 m_connectionGeneration = 0;

    const QUrl m_accountsService;
    const QUrl m_webApi;
    const std::chrono::milliseconds m_signInTimeout;
    std::chrono::milliseconds m_requestDeadline;
    CancelToken m_viewSearch;
    std::shared_ptr<Renewal> m_renewal; // the renewal running now, if any
    // The service asked for no searches before this, on both clocks: the pause is over when either
    // says so, after a suspend as after the wall clock was set back.
    QDeadlineTimer m_rateLimit;
    qint64 m_holdUntil;
    WallClock m_now;
    QString m_holdMessage; // what a search says until then
};
