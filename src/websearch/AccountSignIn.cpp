// The browser sign-in of Account: the loopback listener, the browser, the code exchange.
#include "Account.h"

#include "Callback.h"
#include "Constants.h"
#include "SignInRequest.h"
#include "shared/Settings.h"

#include <QDesktopServices>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

void Account::connect()
{
    const QString clientID = m_clientID.trimmed();
    if (!isClientID(clientID)) {
        emit messagePosted(WebSearchTexts::pasteClientID());
        return;
    }
    disconnect();
    setClientID(clientID);
    Settings::save(WebSearch::clientIDKey, clientID);

    const SignInRequest request = SignInRequest::make(clientID);
    auto *listener = new QTcpServer(this);
    m_listener = listener;
    setAuthorizing(true);
    emit messagePosted(WebSearchTexts::finishInBrowser());
    QObject::connect(listener, &QTcpServer::newConnection, this,
        [this, listener, request] { acceptCallback(listener, request); });

    // Bound to the IPv4 loopback address only, so no other machine can reach it.
    if (!listener->listen(QHostAddress(QHostAddress::LocalHost), WebSearch::listenerPort)) {
        // Dropping the listener and starting no time-out keeps this message from being replaced
        // by a false "timed out" three minutes later.
        dropListener();
        setAuthorizing(false);
        emit messagePosted(WebSearchTexts::portInUse());
        return;
    }
    QDesktopServices::openUrl(request.authorizeUrl(m_accountsService));

    m_timeout = makeCancelToken();
    expireSignIn(m_timeout);
}

void Account::acceptCallback(QTcpServer *listener, const SignInRequest &request)
{
    while (QTcpSocket *socket = listener->nextPendingConnection()) {
        // Each connection finishes on its own, even after the listener has gone.
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QPointer<QTcpServer> weakListener(listener);
        auto answered = std::make_shared<bool>(false);
        QObject::connect(
            socket, &QTcpSocket::readyRead, this, [this, socket, weakListener, request, answered] {
                // Only the first chunk of a connection counts.
                if (std::exchange(*answered, true))
                    return;
                answerCallback(socket, weakListener, request);
            });
        // Browsers open spare connections that they may never use; one that has sent nothing
        // within a sign-in's time is closed rather than kept for the life of the program.
        QTimer::singleShot(m_signInTimeout, socket, [socket, answered] {
            if (*answered)
                return;
            socket->abort();
            socket->deleteLater();
        });
    }
}

void Account::answerCallback(QTcpSocket *socket, QTcpServer *listener, const SignInRequest &request)
{
    const Callback callback = Callback::read(socket->read(WebSearch::requestLimit), request.state);
    if (callback.kind == Callback::Unusable) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write(Callback::reply(callback.kind));
    socket->disconnectFromHost();
    if (callback.kind == Callback::Invalid)
        return;
    // A connection accepted before this sign-in ended (a second tab, a reload) must not end a
    // newer sign-in nor spend the code twice.
    if (!listener || listener != m_listener)
        return;

    dropListener();
    if (m_timeout)
        m_timeout->cancel();
    setAuthorizing(false);
    if (callback.hasCode)
        exchangeCode(callback.code, request);
    else
        emit messagePosted(WebSearchTexts::cancelled());
}

QCoro::Task<void> Account::exchangeCode(QString code, SignInRequest request)
{
    const QPointer<Account> self(this);
    const qint64 connection = m_connectionGeneration;
    const QMap<QString, QString> form{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), WebSearch::redirect},
        {QStringLiteral("client_id"), request.clientID},
        {QStringLiteral("code_verifier"), request.verifier},
    };
    const std::optional<Problem> failure = co_await token(form, makeCancelToken());
    // Disconnecting or a new sign-in meanwhile leaves nothing of this one to report.
    if (!self || m_connectionGeneration != connection)
        co_return;
    if (failure)
        emit messagePosted(failure->description);
    else
        emit messagePosted(m_refreshUnsaved ? WebSearchTexts::keyringAway() : WebSearchTexts::connectedNow());
}

QCoro::Task<void> Account::expireSignIn(CancelToken token)
{
    const QPointer<Account> self(this);
    const bool elapsed = co_await sleepFor(m_signInTimeout, token);
    if (!elapsed || token->isCancelled() || !self)
        co_return;
    dropListener();
    setAuthorizing(false);
    emit messagePosted(WebSearchTexts::timedOut());
}
