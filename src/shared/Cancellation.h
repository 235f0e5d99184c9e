#pragma once

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>

class QNetworkReply;

// A cancellation flag shared between the owner of an asynchronous flow and the flow itself.
// The flow checks isCancelled() after every suspension; cancel() also wakes a sleep and aborts
// a network reply that the flow is waiting for. GUI thread only.
class Cancellation : public QObject
{
    Q_OBJECT

public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

using CancelToken = std::shared_ptr<Cancellation>;

inline CancelToken makeCancelToken()
{
    return std::make_shared<Cancellation>();
}

// Sleeps for duration, or until the token is cancelled. True when the whole time passed uncancelled.
QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken token);

// Waits until reply has finished; cancelling the token meanwhile aborts the reply.
QCoro::Task<void> finished(QNetworkReply *reply, CancelToken token);
