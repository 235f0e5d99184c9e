// The track search of Search.
#include "Search.h"

#include "Constants.h"
#include "NetworkProblem.h"
#include "shared/Encoding.h"
#include "shared/Network.h"

#include <QDateTime>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The search endpoint with q, type and limit, in that order. The query is percent-encoded
// whole, so "&", "=", "+" and "#" reach the service as the characters the user typed.
QUrl searchUrl(QUrl webApi, const QString &query)
{
    webApi.setPath(WebSearch::searchPath);
    webApi.setQuery(QStringLiteral("q=") + encoded(query) + QStringLiteral("&type=track&limit=")
            + QString::number(WebSearch::resultLimit),
        QUrl::StrictMode);
    return webApi;
}

// How long a 429 reply asks the client to wait: Retry-After as whole seconds or as an HTTP date.
std::optional<std::chrono::milliseconds> retryAfter(const QNetworkReply &reply)
{
    const QByteArray value = reply.rawHeader(QByteArrayLiteral("Retry-After")).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool number = false;
    const qulonglong seconds = value.toULongLong(&number);
    // Held within a year, so that no value can overflow the clock.
    constexpr qulonglong longest = 365ull * 24 * 3600;
    if (number)
        return std::chrono::seconds(std::min(seconds, longest));
    // HTTP dates are written "Sun, 06 Nov 1994 08:49:37 GMT", always in English and in UTC.
    QDateTime date = QLocale::c().toDateTime(
        QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    date.setTimeSpec(Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    const qint64 ms = QDateTime::currentDateTimeUtc().msecsTo(date);
    return std::chrono::milliseconds(std::clamp<qint64>(ms, 0, qint64(longest) * 1000));
}

} // namespace

bool Search::isCurrent(qint64 snapshot, const CancelToken &token) const
{
    return snapshot == m_generation && !token->isCancelled();
}

void Search::search(const QString &text)
{
    if (m_viewSearch)
        m_viewSearch->cancel();
    m_viewSearch = makeCancelToken();
    search(text, m_viewSearch);
}

QCoro::Task<void> Search::search(QString text, CancelToken cancel)
{
    const QPointer<Search> self(this);
    const qint64 snapshot = ++m_generation;
    const QString query = text.trimmed();
    setResults({});
    setMessage(QString());
    if (query.isEmpty()) {
        setLoading(false);
        co_return;
    }
    if (!m_connected)
        co_return;
    setLoading(true);

    std::optional<Problem> failure;
    bool cancelled = !co_await sleepFor(WebSearch::searchDebounce, cancel) || cancel->isCancelled();
    if (!self)
        co_return;
    // While the service has asked for a pause, asking again would only prolong it.
    if (!cancelled && !m_rateLimit.hasExpired())
        failure = problem(WebSearch::Text::busy);
    if (!cancelled && !failure && QDateTime::currentMSecsSinceEpoch() >= m_expiry) {
        // Cancelling this search does not stop the renewal; it only keeps this call from publishing.
        failure = co_await renewAccess();
        if (!self)
            co_return;
        cancelled = cancel->isCancelled();
    }

    if (!cancelled && !failure) {
        QNetworkRequest request(searchUrl(m_webApi, query));
        request.setTransferTimeout(WebSearch::requestTimeoutMs);
        request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + m_access.toUtf8());
        const std::unique_ptr<QNetworkReply> reply(network().get(request));
        co_await finished(reply.get(), cancel);
        if (!self)
            co_return;

        const int status = httpStatus(*reply);
        if (failedInTransport(*reply)) {
            failure = transportProblem(*reply, cancel->isCancelled());
        } else if (status == 200) {
            const Reading<SearchResponse> reading = readSearchResponse(reply->readAll());
            if (const auto *error = std::get_if<Problem>(&reading)) {
                failure = *error;
            } else if (isCurrent(snapshot, cancel)) {
                const QList<Song> &songs = std::get<SearchResponse>(reading).tracks.items;
                setResults(songs);
                setMessage(songs.isEmpty() ? WebSearch::Text::noSongs : QString());
            }
        } else if (status == 403) {
            failure = problem(WebSearch::Text::denied);
        } else if (status == 429) {
            if (const auto wait = retryAfter(*reply))
                m_rateLimit = QDeadlineTimer(*wait);
            failure = problem(WebSearch::Text::busy);
        } else {
            failure = problem(WebSearch::Text::searchFailed.arg(status));
        }
    }

    if (failure && !cancelled && isCurrent(snapshot, cancel))
        setMessage(failure->description);
    if (snapshot == m_generation)
        setLoading(false);
}
