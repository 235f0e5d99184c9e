// The token exchange of Search: both the code grant at the end of a sign-in and the refresh grant
// before a search.
#include "Search.h"

#include "Constants.h"
#include "NetworkProblem.h"
#include "shared/Encoding.h"
#include "shared/Network.h"

#include <QDateTime>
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

QCoro::Task<std::optional<Problem>> Search::token(QMap<QString, QString> form, CancelToken cancel)
{
    const QPointer<Search> self(this);
    const qint64 connection = m_connectionGeneration;

    QUrl url = m_accountsService;
    url.setPath(WebSearch::tokenPath);
    QNetworkRequest request(url);
    request.setTransferTimeout(WebSearch::requestTimeoutMs);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const std::unique_ptr<QNetworkReply> reply(network().post(request, formBody(form)));
    co_await finished(reply.get(), cancel);

    const int status = httpStatus(*reply);
    if (status == 0 && reply->error() != QNetworkReply::NoError)
        co_return transportProblem(*reply, cancel->isCancelled());
    if (status != 200)
        co_return problem(WebSearch::Text::couldNotConnect);
    const Reading<Token> reading = readToken(reply->readAll());
    if (const auto *error = std::get_if<Problem>(&reading))
        co_return *error;
    // A reply for a connection that was dropped meanwhile must not bring its token back.
    if (!self || m_connectionGeneration != connection)
        co_return problem(WebSearch::Text::couldNotConnect);

    const Token &token = std::get<Token>(reading);
    if (token.refresh_token) {
        if (auto failure = storeRefresh(*token.refresh_token))
            co_return failure;
    }
    m_access = token.access_token;
    // Clamped to a few thousand years either way, so that no lifetime can overflow the clock.
    const qint64 lifetime = std::clamp<qint64>(token.expires_in, -100'000'000'000, 100'000'000'000);
    m_expiry = QDateTime::currentMSecsSinceEpoch() + (lifetime - WebSearch::expiryMarginSeconds) * 1000;
    setConnected(true);
    co_return std::nullopt;
}
