#include "Search.h"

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

const QString Search::redirect = WebSearch::redirect;

Search::Search(QObject *parent)
    : Search(WebSearch::accountsService, WebSearch::webApi, WebSearch::signInTimeout, parent)
{ }

Search::Search(
    const QUrl &accountsService, const QUrl &webApi, std::chrono::milliseconds signInTimeout, QObject *parent)
    : QObject(parent)
    , m_expiry(WebSearch::distantPast)
    , m_accountsService(accountsService)
    , m_webApi(webApi)
    , m_signInTimeout(signInTimeout)
    , m_requestDeadline(WebSearch::requestDeadline)
    , m_holdUntil(WebSearch::distantPast)
    , m_now(&QDateTime::currentMSecsSinceEpoch)
{
    m_clientID = Settings::store().value(WebSearch::clientIDKey).toString();
}

// Leaves the stored connection and any sign-in's listener alone; the listener goes with us.
Search::~Search()
{
    stopRenewal();
}

void Search::setClientID(const QString &clientID)
{
    if (m_clientID == clientID)
        return;
    m_clientID = clientID;
    emit clientIDChanged();
}

void Search::restoreConnection()
{
    restore(m_connectionGeneration);
}

QCoro::Task<void> Search::restore(qint64 snapshot)
{
    const QPointer<Search> self(this);
    const SecretStore::Reading reading = co_await inSecretQueue(&SecretStore::read);
    if (!self || m_connectionGeneration != snapshot || m_authorizing || m_connected)
        co_return;
    if (reading.status == SecretStore::success) {
        m_refreshToken = utf8OrNothing(reading.secret);
        setConnected(!m_refreshToken.isEmpty());
    } else if (reading.status != SecretStore::notFound) {
        setMessage(WebSearchTexts::restoreFailed());
    }
}

QCoro::Task<std::optional<Problem>> Search::storeRefresh(QString token)
{
    // The service may already have retired the token before this one: from here on only the new
    // one renews the connection, whether or not the keyring takes it.
    m_refreshToken = token;
    m_refreshUnsaved = true;
    const bool stored = co_await saveRefresh();
    co_return stored ? std::nullopt : std::optional(problem(WebSearchTexts::saveFailed()));
}

QCoro::Task<bool> Search::saveRefresh()
{
    const QPointer<Search> self(this);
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
        if (m_message == WebSearchTexts::keyringAway())
            setMessage(QString());
        co_return true;
    }
    if (!m_keyringWatcher) {
        m_keyringWatcher = new QDBusServiceWatcher(WebSearch::secretServiceName,
            QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration, this);
        QObject::connect(
            m_keyringWatcher, &QDBusServiceWatcher::serviceRegistered, this, &Search::saveRefreshLater);
    }
    co_return false;
}

void Search::saveRefreshLater()
{
    if (m_refreshUnsaved && !m_savingRefresh)
        saveRefresh();
}

void Search::disconnect()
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
    m_rateLimit = QDeadlineTimer();
    m_holdUntil = WebSearch::distantPast;
    setRefused(false);
    setConnected(false);
    m_songs->replace({});
    setMessage(QString());
    ++m_generation;
    // A search cut off here would otherwise never reset loading, and the spinner would keep turning.
    setLoading(false);
    forget(connection);
}

QCoro::Task<void> Search::forget(qint64 connection)
{
    const QPointer<Search> self(this);
    const bool removed = co_await inSecretQueue(&SecretStore::remove);
    // Left behind, the token would connect again at the next launch; the user must know. A sign-in
    // started meanwhile replaces the item anyway, or says it could not.
    if (!removed && self && m_connectionGeneration == connection && !m_authorizing && !m_connected)
        setMessage(WebSearchTexts::removeFailed());
}

void Search::endConnection(const QString &message)
{
    disconnect();
    setMessage(message);
}

void Search::hold(std::optional<std::chrono::milliseconds> wait, const QString &message)
{
    if (!wait)
        return;
    m_rateLimit = QDeadlineTimer(*wait);
    m_holdUntil = m_now() + wait->count();
    m_holdMessage = message;
}

bool Search::holding() const
{
    return !m_rateLimit.hasExpired() && m_now() < m_holdUntil;
}

void Search::stopRenewal()
{
    // Cancelling resumes the renewal and its waiters at once, and they may drop the last other
    // references: these keep the renewal and its token alive until cancel() has returned.
    const std::shared_ptr<Renewal> renewal = std::exchange(m_renewal, nullptr);
    if (!renewal)
        return;
    const CancelToken stop = renewal->stop;
    stop->cancel();
}

void Search::dropListener()
{
    if (!m_listener)
        return;
    m_listener->close();
    m_listener->deleteLater();
    m_listener = nullptr;
}

void Search::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged();
}

void Search::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

void Search::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void Search::setRefused(bool refused)
{
    if (m_refused == refused)
        return;
    m_refused = refused;
    emit refusedChanged();
}

void Search::setAuthorizing(bool authorizing)
{
    if (m_authorizing == authorizing)
        return;
    m_authorizing = authorizing;
    emit authorizingChanged();
}
