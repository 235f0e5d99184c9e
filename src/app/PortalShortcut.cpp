/*
 * Binds one global shortcut through a chain of portal calls and reports its presses. bind()
 * creates a session, subscribes to Activated, then asks for the binding; each step makes a call,
 * checks its direct reply and then waits for the Response signal caught by a PortalRequest.
 * m_session links the parts: it filters incoming activations and tells the destructor what to
 * close.
 */
#include "PortalShortcut.h"

#include "AppConstants.h"
#include "PortalConstants.h"
#include "PortalRequest.h"
#include "PortalResults.h"

#include <QCoroDBus>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

namespace {

QDBusMessage portalCall(const QString &method)
{
    return QDBusMessage::createMethodCall(Portal::service, Portal::path, Portal::shortcutsInterface, method);
}

} // namespace

PortalShortcut::PortalShortcut(QObject *parent)
    : QObject(parent)
{
    // Both types must be registered before bind() puts the shortcut list into a message.
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
}

PortalShortcut::~PortalShortcut()
{
    // Sent without waiting for a reply, so destruction does not block.
    if (!m_session.isEmpty())
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            Portal::service, m_session, Portal::sessionInterface, QStringLiteral("Close")));
}

QCoro::Task<std::optional<QString>> PortalShortcut::bind(QString sessionToken)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    // This object may be destroyed while the coroutine is suspended, so self is checked after each
    // co_await before any member is touched.
    QPointer self(this);
    const QList<ShortcutEntry> wanted = {{App::shortcutId,
        {{QStringLiteral("description"), App::shortcutDescription},
            {QStringLiteral("preferred_trigger"), App::shortcutTrigger}}}};

    PortalRequest created(bus);
    QDBusMessage create = portalCall(QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("handle_token"), created.token()},
        {QStringLiteral("session_handle_token"), sessionToken},
        {QStringLiteral("shortcuts"), QVariant::fromValue(wanted)}};
    // This limit covers only the direct reply. The Response wait below has its own, so creating a
    // session can take up to twice 10 seconds.
    const QDBusMessage createReply = co_await bus.asyncCall(create, int(Portal::sessionTimeout.count()));
    if (!self || createReply.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    const auto session = co_await created.answer(Portal::sessionTimeout);
    if (!self || !session || session->response != 0)
        co_return std::nullopt;
    // Stored before binding, so the destructor closes the session even when a later step fails.
    m_session = PortalResults::sessionHandle(session->results);
    if (m_session.isEmpty())
        co_return std::nullopt;

    // Connected before BindShortcuts is sent, so a press right after the binding is not missed.
    bus.connect(Portal::service, Portal::path, Portal::shortcutsInterface, QStringLiteral("Activated"), this,
        SLOT(portalActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    PortalRequest bound(bus);
    QDBusMessage bindCall = portalCall(QStringLiteral("BindShortcuts"));
    bindCall << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(wanted) << QString()
             << QVariantMap{{QStringLiteral("handle_token"), bound.token()}};
    const QDBusMessage bindReply = co_await bus.asyncCall(bindCall, int(Portal::sessionTimeout.count()));
    if (!self || bindReply.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    const auto answer = co_await bound.answer(Portal::bindTimeout);
    // Any nonzero response, such as the user cancelling, ends as none.
    if (!self || !answer || answer->response != 0)
        co_return std::nullopt;
    co_return PortalResults::boundKeys(answer->results, App::shortcutId);
}

bool PortalShortcut::isSessionToken(const QString &token)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return valid.match(token).hasMatch();
}

QString PortalShortcut::newSessionToken()
{
    // Id128 gives 32 hex digits without braces or dashes, so the token has 7 + 32 = 39 characters
    // and passes isSessionToken().
    return QStringLiteral("quillo_") + QUuid::createUuid().toString(QUuid::Id128);
}

void PortalShortcut::portalActivated(
    const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &options)
{
    // The signal is subscribed to on the portal's shared path, so both the session and the id must
    // match.
    if (session.path() == m_session && id == App::shortcutId)
        emit activated(options.value(QStringLiteral("activation_token")).toString());
}
