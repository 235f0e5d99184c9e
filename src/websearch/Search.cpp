#include "Search.h"

#include "Constants.h"
#include "NetworkProblem.h"
#include "ServiceAnswer.h"
#include "shared/Encoding.h"
#include "shared/Network.h"

#include <QDateTime>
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

} // namespace

Search::Search(Account *account, QObject *parent)
    : Search(account, WebSearch::webApi, parent)
{ }

Search::Search(Account *account, const QUrl &webApi, QObject *parent)
    : QObject(parent)
    , m_account(account)
    , m_webApi(webApi)
    , m_requestDeadline(WebSearch::requestDeadline)
    , m_holdUntil(WebSearch::distantPast)
    , m_now(&QDateTime::currentMSecsSinceEpoch)
{
    // What the account says takes the line as a search's own message does: the line shows what
    // was said last, whoever said it.
    connect(account, &Account::messagePosted, this, &Search::setMessage);
    // The sign-in or a search may have said the keyring is away; once it has the token, neither holds.
    connect(account, &Account::refreshSaved, this, [this] {
        if (m_message == WebSearchTexts::keyringAway())
            setMessage(QString());
    });
    // A pause asked for at a renewal holds the searches back as one asked for at a search does.
    connect(account, &Account::pauseAsked, this,
        [this](std::chrono::milliseconds wait) { hold(wait, WebSearchTexts::notAnswering()); });
    connect(account, &Account::disconnected, this, &Search::dropConnection);
}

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

// One answer of the search endpoint.
struct Search::Answer {
    int status = 0;
    QByteArray body;
    bool tooLarge = false; // the body went past the limit and was not read
    std::optional<Problem> transport;
    std::optional<std::chrono::milliseconds> retryAfter;
};

QCoro::Task<void> Search::search(QString text, CancelToken cancel)
{
    const QPointer<Search> self(this);
    const qint64 snapshot = ++m_generation;
    const QString query = text.trimmed();
    m_songs->replace({});
    setMessage(QString());
    if (query.isEmpty()) {
        setLoading(false);
        co_return;
    }
    if (!m_account->connected())
        co_return;
    setLoading(true);
    // The user is here now: a good moment to try the keyring again.
    m_account->retrySaving();

    std::optional<Problem> failure;
    bool refused = false;
    bool cancelled = !co_await sleepFor(WebSearch::searchDebounce, cancel) || cancel->isCancelled();
    if (!self)
        co_return;
    // Disconnected during the pause: there is no token left to search or renew with.
    cancelled = cancelled || !m_account->connected();
    // An access token the service turns down (revoked, or expired early) is renewed once, and the
    // search asked once more.
    for (int attempt = 1; !cancelled; ++attempt) {
        // While the service has asked for a pause, asking again would only prolong it.
        if (holding()) {
            failure = problem(m_holdMessage);
            refused = true;
            break;
        }
        // Cancelling this search does not stop a renewal; it only keeps this call from publishing.
        const Account::Access access = co_await m_account->access();
        if (!self)
            co_return;
        cancelled = cancel->isCancelled();
        if (const auto *noAccess = std::get_if<Problem>(&access)) {
            failure = *noAccess;
            refused = WebSearch::isRenewalProblem(*failure, WebSearch::serviceUnavailableCode);
            break;
        }
        if (cancelled)
            break;

        const QString &token = std::get<QString>(access);
        const Answer answer = co_await ask(query, token, cancel);
        if (!self)
            co_return;
        cancelled = cancel->isCancelled();
        if (answer.status == 401 && attempt == 1) {
            m_account->accessTurnedDown(token);
            continue;
        }
        const Reading<QList<Song>> songs = judge(answer, refused);
        if (const auto *problem = std::get_if<Problem>(&songs)) {
            failure = *problem;
        } else if (isCurrent(snapshot, cancel)) {
            const QList<Song> &found = std::get<QList<Song>>(songs);
            m_songs->replace(found);
            if (found.isEmpty())
                setMessage(WebSearchTexts::noSongs());
            else
                setMessage(m_account->refreshUnsaved() ? WebSearchTexts::keyringAway() : QString());
        }
        break;
    }

    if (!cancelled && isCurrent(snapshot, cancel)) {
        if (failure)
            setMessage(failure->description);
        setRefused(refused);
    }
    if (snapshot == m_generation)
        setLoading(false);
}

QCoro::Task<Search::Answer> Search::ask(QString query, QString access, CancelToken cancel)
{
    Answer answer;
    QNetworkRequest request(searchUrl(m_webApi, query));
    request.setTransferTimeout(WebSearch::requestTimeoutMs);
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + access.toUtf8());
    const OwnedReply reply(network().get(request));
    limitDuration(reply.get(), m_requestDeadline);
    limitBody(reply.get(), WebSearch::replyLimit);
    co_await finished(reply.get(), cancel);
    if (bodyTooLarge(*reply)) {
        answer.status = httpStatus(*reply);
        answer.tooLarge = true;
        co_return answer;
    }
    if (failedInTransport(*reply)) {
        answer.transport = transportProblem(*reply, cancel->isCancelled());
        co_return answer;
    }
    answer.status = httpStatus(*reply);
    answer.body = reply->readAll();
    answer.retryAfter = retryAfter(*reply);
    co_return answer;
}

Reading<QList<Song>> Search::judge(const Answer &answer, bool &refused)
{
    refused = false;
    if (answer.transport)
        return *answer.transport;
    const int status = answer.status;
    if (answer.tooLarge)
        return problem(WebSearchTexts::searchFailed(status));
    if (status == 200) {
        const Reading<SearchResponse> reading = readSearchResponse(answer.body);
        if (const auto *error = std::get_if<Problem>(&reading))
            return *error;
        return std::get<SearchResponse>(reading).tracks.items;
    }
    if (status == 403) {
        refused = true;
        switch (searchDenial(readApiError(answer.body))) {
        case SearchDenial::UserNotAllowed:
            return problem(WebSearchTexts::userNotAllowed());
        case SearchDenial::OwnerWithoutPremium:
            return problem(WebSearchTexts::ownerNeedsPremium());
        case SearchDenial::Other:
            return problem(WebSearchTexts::denied());
        }
    }
    if (status == 429) {
        refused = true;
        QString message = WebSearchTexts::busy();
        // The developer account's quota comes back at a time worth telling; a pause is only a pause.
        if (quotaExceeded(readApiError(answer.body)) && answer.retryAfter)
            message = WebSearchTexts::quotaUsedUp(backAt(QDateTime::currentDateTime(), *answer.retryAfter));
        hold(answer.retryAfter, message);
        return problem(message);
    }
    if (status >= 500 && status <= 599) {
        refused = true;
        return problem(WebSearchTexts::searchUnavailable(status));
    }
    return problem(WebSearchTexts::searchFailed(status));
}

// Nothing found or held back with the connection outlives it, and a search still running for it
// publishes nothing.
void Search::dropConnection()
{
    m_rateLimit = QDeadlineTimer();
    m_holdUntil = WebSearch::distantPast;
    setRefused(false);
    m_songs->replace({});
    setMessage(QString());
    ++m_generation;
    // A search cut off here would otherwise never reset loading, and the spinner would keep turning.
    setLoading(false);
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
