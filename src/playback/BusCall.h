#pragma once

#include <QDBusMessage>
#include <QDBusPendingCall>

#include <coroutine>
#include <memory>

class QObject;

// The answer to one call awaited by BusCall, or that nobody is left to want it.
struct BusReply {
    QDBusMessage message;
    // The call's context went away first; whoever awaited it is going away too.
    bool dropped = false;
};

// Awaits one pending call on the thread that made it, woken by Qt's bus thread, so the GUI thread
// never waits for Spotify. The coroutine resumes exactly once: with the reply (or the error the
// call's time-out gives), or dropped, inside the context's destructor, when the context goes
// first. A coroutine that is never resumed would keep its frame for good.
class BusCall
{
public:
    BusCall(QDBusPendingCall call, QObject *context);

    bool await_ready() const noexcept { return m_call.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting);
    BusReply await_resume();

private:
    QDBusPendingCall m_call;
    QObject *m_context;
    std::shared_ptr<BusReply> m_reply = std::make_shared<BusReply>();
};
