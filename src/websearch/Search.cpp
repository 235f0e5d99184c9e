#include "Search.h"

#include "Constants.h"
#include "SecretStore.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QStringDecoder>
#include <QTcpServer>

#include <limits>
#include <thread>

namespace {

constexpr qint64 distantPast = std::numeric_limits<qint64>::min();

// Runs the Secret Service read on a thread of its own, since it blocks on the bus.
QFuture<SecretStore::Reading> readInBackground()
{
    QPromise<SecretStore::Reading> promise;
    QFuture<SecretStore::Reading> future = promise.future();
    std::thread([promise = std::move(promise)]() mutable {
        promise.start();
        promise.addResult(SecretStore::read());
        promise.finish();
    }).detach();
    return future;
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
    , m_expiry(distantPast)
    , m_accountsService(accountsService)
    , m_webApi(webApi)
    , m_signInTimeout(signInTimeout)
{
    m_clientID = WebSearch::settings().value(WebSearch::clientIDKey).toString();
}

// Leaves the stored connection and any sign-in's listener alone; the listener goes with us.
Search::~Search() = default;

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
    const SecretStore::Reading reading = co_await readInBackground();
    if (!self || m_connectionGeneration != snapshot || m_authorizing || m_connected)
        co_return;
    if (reading.status == SecretStore::success) {
        m_refreshToken = utf8OrNothing(reading.secret);
        setConnected(!m_refreshToken.isEmpty());
    } else if (reading.status != SecretStore::notFound) {
        setMessage(WebSearch::Text::restoreFailed);
    }
}

std::optional<Problem> Search::storeRefresh(const QString &token)
{
    SecretStore::remove();
    if (!token.isEmpty() && !SecretStore::add(token.toStdString()))
        return problem(WebSearch::Text::saveFailed);
    m_refreshToken = token;
    return std::nullopt;
}

void Search::disconnect()
{
    ++m_connectionGeneration;
    dropListener();
    if (m_timeout)
        m_timeout->cancel();
    setAuthorizing(false);
    storeRefresh(QString());
    m_access.clear();
    m_expiry = distantPast;
    setConnected(false);
    setResults({});
    setMessage(QString());
    ++m_generation;
    // A search cut off here would otherwise never reset loading, and the spinner would keep turning.
    setLoading(false);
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

void Search::setResults(const QList<Song> &results)
{
    if (results.isEmpty() && m_results.isEmpty())
        return;
    m_results = results;
    emit resultsChanged();
}

void Search::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void Search::setAuthorizing(bool authorizing)
{
    if (m_authorizing == authorizing)
        return;
    m_authorizing = authorizing;
    emit authorizingChanged();
}

QVariantList Search::resultList() const
{
    QVariantList list;
    for (const Song &song : m_results) {
        QStringList artists;
        for (const Artist &artist : song.artists)
            artists.append(artist.name);
        QStringList images;
        for (const Artwork &image : song.album.images)
            images.append(image.url);
        list.append(QVariantMap{
            {QStringLiteral("id"), song.id},
            {QStringLiteral("name"), song.name},
            {QStringLiteral("uri"), song.uri},
            {QStringLiteral("artists"), artists},
            {QStringLiteral("images"), images},
        });
    }
    return list;
}
