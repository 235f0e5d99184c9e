/*
 * Cancelling sets a flag for those who ask later and emits a signal for those already waiting, so
 * both waits check the flag before they suspend.
 */
#include "Cancellation.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkReply>

void Cancellation::cancel()
{
    if (m_cancelled)
        return;
    // Set before the emit, so that a flow resumed inside it already sees the flag.
    m_cancelled = true;
    emit cancelled();
}

QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken token)
{
    if (token->isCancelled())
        co_return false;
    const auto woken = co_await qCoro(token.get(), &Cancellation::cancelled, duration);
    // No value means the time ran out before the signal came.
    co_return !woken.has_value() && !token->isCancelled();
}

QCoro::Task<void> finished(QNetworkReply *reply, CancelToken token)
{
    if (token->isCancelled())
        reply->abort();
    if (reply->isFinished())
        co_return;
    const auto connection
        = QObject::connect(token.get(), &Cancellation::cancelled, reply, &QNetworkReply::abort);
    co_await reply;
    QObject::disconnect(connection);
}
