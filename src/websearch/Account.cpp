#include "Account.h"

#include "Constants.h"
#include "Renewal.h"
#include "SecretStore.h"
#include "shared/Background.h"
#include "shared/Settings.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QStringDecoder>
#include <QTcpServer>

#include <utility>

namespace {

// Runs work on the one thread that talks to the Secret Service, after the work queued before it:
// the calls block on the bus (a removal even on the user, at an unlock prompt), and a store must
// never overtake an earlier removal.
template <typename Work> auto inSecretQueue(Work work)
{
    // Never deleted: the process may end with an unlock prompt still open on that thread.
    static WorkerThread *const queue = new WorkerThread(WebSearch::secretThreadName);
    return queue->run(std::move(work));
}

// Outside the coroutine that awaits it: GCC 12 mishandles a lambda's captures made in a coroutine.
BackgroundResult<bool> replaceInSecretQueue(const QString &token)
{
    return inSecretQueue([secret = token.toStdString()] { return SecretStore::replace(secret); });
}

// Bytes that are not UTF-8 are no token at all, rather than one with replacement characters.
QString utf8OrNothing(const std::string &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return decoder.hasError() ? QString() : text;
}

} // namespace

const QString Account::redirect = WebSearch::redirect;

Account::Account(QObject *parent)
    : Account(WebSearch::accountsService, WebSearch::signInTimeout, parent)
{ }

Account::Account(const QUrl &accountsService, std::chrono::milliseconds signInTimeout, QObject *parent)
    : QObject(parent)
    , m_expiry(WebSearch::distantPast)
    , m_accountsService(accountsService)
    , m_signInTimeout(signInTimeout)
    , m_requestDeadline(WebSearch::requestDeadline)
    , m_now(&QDateTime::currentMSecsSinceEpoch)
{
    m_clientID = Settings::store().value(WebSearch::clientIDKey).toString();
}

// Leaves the stored connection and any sign-in's listener alone; the listener goes with us.
Account::~Account()
{
    stopRenewal();
}

void Account::setClientID(const QString &clientID)
{
    if (m_clientID == clientID)
        return;
    m_clientID = clientID;
    emit clientIDChanged();
}

void Account::restoreConnection()
{
    restore(m_connectionGeneration);
}

QCoro::Task<void> Account::restore(qint64 snapshot)
{
    const QPointer<Account> self(this);
    const SecretStore::Reading reading = co_await inSecretQueue(&SecretStore::read);
    if (!self || m_connectionGeneration != snapshot || m_authorizing || m_connected)
        co_return;
    if (reading.status == SecretStore::success) {
        m_refreshToken = utf8OrNothing(reading.secret);
        setConnected(!m_refreshToken.isEmpty());
    } else if (reading.status != SecretStore::notFound) {
        emit messagePosted(WebSearchTexts::restoreFailed());
    }
}

QCoro::Task<std::optional<Problem>> Account::storeRefresh(QString token)
{
    // The service may already have retired the token before this one: from here on only the new
    // one renews the connection, whether or not the keyring takes it.
    m_refreshToken = token;
    m_refreshUnsaved = true;
    const bool stored = co_await saveRefresh();
    co_return stored ? std::nullopt : std::optional(problem(WebSearchTexts::saveFailed()));
}

QCoro::Task<bool> Account::saveRefresh()
{
    const QPointer<Account> self(this);
    const qint64 connection = m_connectionGeneration;
    const QString token = m_refreshToken;
    m_savingRefresh = true;
    const bool stored = co_await replaceInSecretQueue(token);
    // A disconnect meanwhile queued its removal behind this store, and a newer token its own store.
    if (!self || m_connectionGeneration != connection || m_refreshToken != token)
        co_return stored;
    m_savingRefresh = false;
    m_refreshUnsaved = !stored;
    if (stored) {
        emit refreshSaved();
        co_return true;
    }
    if (!m_keyringWatcher) {
        m_keyringWatcher = new QDBusServiceWatcher(WebSearch::secretServiceName,
            QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration, this);
        QObject::connect(
            m_keyringWatcher, &QDBusServiceWatcher::serviceRegistered, this, &Account::retrySaving);
    }
    co_return false;
}

void Account::retrySaving()
{
    if (m_refreshUnsaved && !m_savingRefresh)
        saveRefresh();
}

void Account::disconnect()
{
    const qint64 connection = ++m_connectionGeneration;
    dropListener();
    if (m_timeout)
        m_timeout->cancel();
    stopRenewal();
    setAuthorizing(false);
    m_refreshToken.clear();
    m_refreshUnsaved = false;
    m_savingRefresh = false;
    m_access.clear();
    m_expiry = WebSearch::distantPast;
    setConnected(false);
    emit disconnected();
    forget(connection);
}

QCoro::Task<void> Account::forget(qint64 connection)
{
    const QPointer<Account> self(this);
    const bool removed = co_await inSecretQueue(&SecretStore::remove);
    // Left behind, the token would connect again at the next launch; the user must know. A sign-in
    // started meanwhile replaces the item anyway, or says it could not.
    if (!removed && self && m_connectionGeneration == connection && !m_authorizing && !m_connected)
        emit messagePosted(WebSearchTexts::removeFailed());
}

void Account::endConnection(const QString &message)
{
    disconnect();
    emit messagePosted(message);
}

void Account::stopRenewal()
{
    // Cancelling resumes the renewal and its waiters at once, and they may drop the last other
    // references: these keep the renewal and its token alive until cancel() has returned.
    const std::shared_ptr<Renewal> renewal = std::exchange(m_renewal, nullptr);
    if (!renewal)
        return;
    const CancelToken stop = renewal->stop;
    stop->cancel();
}

void Account::dropListener()
{
    if (!m_listener)
        return;
    m_listener->close();
    m_listener->deleteLater();
    m_listener = nullptr;
}

void Account::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged();
}

void Account::setAuthorizing(bool authorizing)
{
    if (m_authorizing == authorizing)
        return;
    m_authorizing = authorizing;
    emit authorizingChanged();
}
