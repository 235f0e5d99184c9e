// The token exchange of Account: both the code grant at the end of a sign-in and the refresh grant
// that renews the access token.
#include "Account.h"

#include "Constants.h"
#include "NetworkProblem.h"
#include "Records.h"
#include "Renewal.h"
#include "ServiceAnswer.h"
#include "shared/Encoding.h"
#include "shared/Network.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>

namespace {

// key=value pairs, each side percent-encoded, joined by "&".
QByteArray formBody(const QMap<QString, QString> &form)
{
    QStringList pairs;
    for (auto it = form.cbegin(); it != form.cend(); ++it)
        pairs.append(encoded(it.key()) + u'=' + encoded(it.value()));
    return pairs.join(u'&').toUtf8();
}

} // namespace

QCoro::Task<std::optional<Problem>> Account::token(QMap<QString, QString> form, CancelToken cancel)
{
    const QPointer<Account> self(this);
    const qint64 connection = m_connectionGeneration;

    QUrl url = m_accountsService;
    url.setPath(WebSearch::tokenPath);
    QNetworkRequest request(url);
    request.setTransferTimeout(WebSearch::requestTimeoutMs);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const OwnedReply reply(network().post(request, formBody(form)));
    limitDuration(reply.get(), m_requestDeadline);
    limitBody(reply.get(), WebSearch::replyLimit);
    co_await finished(reply.get(), cancel);

    // A renewal's failure decides what becomes of the connection; the sign-in's is only reported.
    const bool renewing = form.value(QStringLiteral("grant_type")) == QLatin1String("refresh_token");
    // No token is that large: the reply is turned down like a refused grant, and the connection stands.
    if (bodyTooLarge(*reply))
        co_return problem(WebSearchTexts::couldNotConnect());
    if (failedInTransport(*reply)) {
        if (renewing && !cancel->isCancelled())
            co_return WebSearch::renewalProblem(
                WebSearch::serviceUnreachableCode, WebSearchTexts::notAnswering());
        co_return transportProblem(*reply, cancel->isCancelled());
    }
    const int status = httpStatus(*reply);
    if (status != 200) {
        if (!renewing)
            co_return problem(WebSearchTexts::couldNotConnect());
        switch (renewalRefusal(status, reply->readAll())) {
        case RenewalRefusal::SignInExpired:
            co_return WebSearch::renewalProblem(
                WebSearch::connectionEndedCode, WebSearchTexts::signInExpired());
        case RenewalRefusal::ClientRefused:
            co_return WebSearch::renewalProblem(
                WebSearch::connectionEndedCode, WebSearchTexts::clientRefused());
        case RenewalRefusal::Unavailable:
            if (status == 429 && self && m_connectionGeneration == connection) {
                if (const auto wait = retryAfter(*reply))
                    emit pauseAsked(*wait);
            }
            co_return WebSearch::renewalProblem(
                WebSearch::serviceUnavailableCode, WebSearchTexts::notAnswering());
        case RenewalRefusal::Rejected:
            break;
        }
        co_return problem(WebSearchTexts::couldNotConnect());
    }
    const Reading<Token> reading = readToken(reply->readAll());
    if (const auto *error = std::get_if<Problem>(&reading))
        co_return *error;
    // A reply for a connection that was dropped meanwhile must not bring its token back.
    if (!self || m_connectionGeneration != connection)
        co_return problem(WebSearchTexts::couldNotConnect());

    const Token &token = std::get<Token>(reading);
    // An empty refresh token is no new token: the one kept stays. One the keyring does not take
    // is kept in memory and saved later; dropping it would end the connection.
    if (token.refresh_token && !token.refresh_token->isEmpty()) {
        co_await storeRefresh(*token.refresh_token);
        if (!self || m_connectionGeneration != connection)
            co_return problem(WebSearchTexts::couldNotConnect());
    }
    m_access = token.access_token;
    // Clamped to a few thousand years either way, so that no lifetime can overflow the clock.
    const qint64 lifetime = std::clamp<qint64>(token.expires_in, -100'000'000'000, 100'000'000'000);
    m_expiry = m_now() + (lifetime - WebSearch::expiryMarginSeconds) * 1000;
    setConnected(true);
    co_return std::nullopt;
}

QCoro::Task<Account::Access> Account::access()
{
    // Each result is made here as an Access: QCoro moves from whatever else co_return names, and
    // the token in hand and the renewal's outcome are still wanted by the callers after this one.
    if (m_now() < m_expiry)
        co_return Access(m_access);
    if (!m_renewal) {
        m_renewal = std::make_shared<Renewal>();
        renew(m_renewal);
    }
    const std::shared_ptr<Renewal> renewal = m_renewal;
    if (!renewal->done)
        co_await qCoro(renewal.get(), &Renewal::ended);
    co_return renewal->failure ? Access(*renewal->failure) : Access(renewal->access);
}

void Account::accessTurnedDown(const QString &accessToken)
{
    // Another caller may have renewed it meanwhile; then the new token is tried as it is.
    if (m_access == accessToken)
        m_expiry = WebSearch::distantPast;
}

QCoro::Task<void> Account::renew(std::shared_ptr<Renewal> renewal)
{
    const QPointer<Account> self(this);
    const qint64 connection = m_connectionGeneration;
    const QMap<QString, QString> form{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), m_refreshToken},
        {QStringLiteral("client_id"), m_clientID},
    };
    renewal->failure = co_await token(form, renewal->stop);
    renewal->done = true;
    if (self && !renewal->failure)
        renewal->access = m_access;
    if (self && m_renewal == renewal)
        m_renewal.reset();
    // The service will not take this refresh token again: asking on would only fail again, so
    // the connection ends here, once for every search that waited for this renewal. Stopped,
    // the renewal belongs to a connection that has ended already.
    const std::optional<Problem> &failure = renewal->failure;
    if (self && failure && WebSearch::isRenewalProblem(*failure, WebSearch::connectionEndedCode)
        && !renewal->stop->isCancelled() && m_connectionGeneration == connection)
        endConnection(failure->description);
    emit renewal->ended();
}
