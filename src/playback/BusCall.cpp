#include "BusCall.h"

#include <QDBusPendingCallWatcher>

BusCall::BusCall(QDBusPendingCall call, QObject *context)
    : m_call(std::move(call))
    , m_context(context)
{ }

void BusCall::await_suspend(std::coroutine_handle<> waiting)
{
    // The reply lives beside the watcher, not in this awaiter: once resumed, the coroutine may end
    // and take the awaiter with it.
    auto *watcher = new QDBusPendingCallWatcher(m_call, m_context);
    auto resumed = std::make_shared<bool>(false);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [waiting, resumed, reply = m_reply](QDBusPendingCallWatcher *finished) {
            if (std::exchange(*resumed, true))
                return;
            reply->message = finished->reply();
            finished->deleteLater();
            waiting.resume();
        });
    QObject::connect(watcher, &QObject::destroyed, [waiting, resumed, reply = m_reply] {
        if (std::exchange(*resumed, true))
            return;
        reply->dropped = true;
        waiting.resume();
    });
}

BusReply BusCall::await_resume()
{
    // A call already answered when awaited is read here, with no wait.
    if (!m_reply->dropped && m_reply->message.type() == QDBusMessage::InvalidMessage)
        m_reply->message = m_call.reply();
    return *m_reply;
}
