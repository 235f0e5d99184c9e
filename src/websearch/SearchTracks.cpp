// The track search of Search.
#include "Search.h"

#include "Constants.h"
#include "NetworkProblem.h"
#include "RetryAfter.h"
#include "shared/Encoding.h"
#include "shared/Network.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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

} // namespace

// Both tests are needed: a newer search raises m_generation even when it came with another token,
// and a cancel leaves the generation as it was.
bool Search::isCurrent(qint64 snapshot, const CancelToken &token) const
{
    return snapshot == m_generation && !token->isCancelled();
}

// The old token is cancelled before it is replaced, since afterwards nothing here could reach it.
// The task returned is dropped: a QCoro task starts at once and runs on without its handle.
void Search::search(const QString &text)
{
    if (m_viewSearch)
        m_viewSearch->cancel();
    m_viewSearch = makeCancelToken();
    search(text, m_viewSearch);
}

// The parameters are taken by value because the coroutine outlives the caller's arguments once it
// suspends.
QCoro::Task<void> Search::search(QString text, CancelToken cancel)
{
    // Goes null if this object is destroyed during a co_await, so it is checked after each one
    // before any member is touched.
    const QPointer<Search> self(this);
    // Raised even for an empty query, so clearing the text also retires a running search. If that
    // one holds 4 and this call makes it 5, the reply to 4 is not shown.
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
    // A search cancelled within this delay sends no request, so quick typing costs one request,
    // not one a letter.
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
            // Without a usable wait the earlier deadline stays. With one of 30 seconds, searches
            // in that time end at the m_rateLimit check above, unsent.
            if (const auto wait = retryAfter(
                    reply->rawHeader(QByteArrayLiteral("Retry-After")), QDateTime::currentDateTimeUtc()))
                m_rateLimit = QDeadlineTimer(*wait);
            failure = problem(WebSearch::Text::busy);
        } else {
            failure = problem(WebSearch::Text::searchFailed.arg(status));
        }
    }

    // cancelled dates from before the request; isCurrent asks the token again, so a cancel during
    // the request shows no error.
    if (failure && !cancelled && isCurrent(snapshot, cancel))
        setMessage(failure->description);
    // The token is left out here: a cancelled search that is still the latest must end the loading
    // state, while an older one leaves it to its successor.
    if (snapshot == m_generation)
        setLoading(false);
}
