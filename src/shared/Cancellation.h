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

// The newest of a series of runs, each with a token of its own: starting one cancels the one
// before, and so does going away. GUI thread only.
class LatestRun
{
public:
    LatestRun() = default;
    LatestRun(const LatestRun &) = delete;
    LatestRun &operator=(const LatestRun &) = delete;
    ~LatestRun() { cancel(); }

    // Cancels the run before, if any, and gives the new run's token.
    CancelToken start()
    {
        cancel();
        m_token = makeCancelToken();
        return m_token;
    }
    // Cancels the current run; then there is none.
    void cancel()
    {
        if (m_token)
            m_token->cancel();
        m_token.reset();
    }
    // Whether a run was started since the last cancel().
    bool started() const { return m_token != nullptr; }

private:
    CancelToken m_token;
};

// Sleeps for duration, or until the token is cancelled. True when the whole time passed uncancelled.
QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken token);

// Waits until reply has finished; cancelling the token meanwhile aborts the reply.
QCoro::Task<void> finished(QNetworkReply *reply, CancelToken token);
