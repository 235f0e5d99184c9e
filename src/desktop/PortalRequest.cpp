/*
 * Subscribes to a request's Response signal on construction and lets a coroutine wait for it. The
 * slot stores the answer before emitting, so answer() returns at once if the response is already
 * there, and gives none after a timeout.
 */
#include "PortalRequest.h"

#include "PortalConstants.h"

#include <QCoroSignal>
#include <QPointer>
#include <QUuid>

PortalRequest::PortalRequest(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_token(QStringLiteral("quillo") + QUuid::createUuid().toString(QUuid::Id128))
{
    // A bus name such as ":1.42" appears in the path as "1_42".
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = Portal::requestPrefix + sender + QLatin1Char('/') + m_token;
    bus.connect(Portal::service, path, Portal::requestInterface, QStringLiteral("Response"), this,
        SLOT(response(uint, QVariantMap)));
}

QCoro::Task<std::optional<PortalRequest::Answer>> PortalRequest::answer(std::chrono::milliseconds timeout)
{
    // The object may be deleted during the wait; m_answer must not be read then.
    QPointer self(this);
    if (!m_answer)
        co_await qCoro(this, &PortalRequest::answered, timeout);
    if (!self)
        co_return std::nullopt;
    co_return m_answer;
}

void PortalRequest::response(uint response, const QVariantMap &results)
{
    m_answer = Answer{response, results};
    emit answered();
}
