#include "PortalShortcut.h"

#include "DesktopConstants.h"
#include "GnomeWindowMenu.h"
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
#include <QTimer>
#include <QUuid>

#include <utility>

namespace {

QDBusMessage portalCall(const QString &method, const QString &interface = Portal::shortcutsInterface)
{
    return QDBusMessage::createMethodCall(Portal::service, Portal::path, interface, method);
}

// Quillo's own connection to the portal. Its first portal call names the application: GNOME
// binds no shortcut for a caller it cannot name, and the shared connection has already spoken to
// the portal (Qt reads the desktop's settings there) before Quillo could.
QDBusConnection portalBus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, Portal::connectionName);
}

} // namespace

PortalShortcut::PortalShortcut(QObject *parent)
    : QObject(parent)
{
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
}

PortalShortcut::~PortalShortcut()
{
    if (!m_session.isEmpty())
        QDBusConnection(Portal::connectionName)
            .asyncCall(QDBusMessage::createMethodCall(
                Portal::service, m_session, Portal::sessionInterface, QStringLiteral("Close")));
}

QCoro::Task<std::optional<QString>> PortalShortcut::bind(QString sessionToken)
{
    QDBusConnection bus = portalBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    QPointer self(this);
    // Bound again: the earlier session goes first, as its name is taken again.
    if (!m_session.isEmpty()) {
        co_await bus.asyncCall(QDBusMessage::createMethodCall(Portal::service,
            std::exchange(m_session, QString()), Portal::sessionInterface, QStringLiteral("Close")));
        if (!self)
            co_return std::nullopt;
    }
    // A portal without the registry, or one that finds no desktop entry for the id (a build run
    // from its tree), refuses; the shortcut is then asked for without a name, which KDE accepts.
    QDBusMessage registration = portalCall(QStringLiteral("Register"), Portal::registryInterface);
    registration << desktop::applicationId << QVariantMap();
    co_await bus.asyncCall(registration, int(Portal::sessionTimeout.count()));
    if (!self)
        co_return std::nullopt;

    const QList<ShortcutEntry> wanted = {{desktop::shortcutId,
        {{QStringLiteral("description"), DesktopTexts::shortcutDescription()},
            {QStringLiteral("preferred_trigger"), desktop::shortcutTrigger}}}};

    PortalRequest created(bus);
    QDBusMessage create = portalCall(QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("handle_token"), created.token()},
        {QStringLiteral("session_handle_token"), sessionToken},
        {QStringLiteral("shortcuts"), QVariant::fromValue(wanted)}};
    const QDBusMessage createReply = co_await bus.asyncCall(create, int(Portal::sessionTimeout.count()));
    if (!self || createReply.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    const auto session = co_await created.answer(Portal::sessionTimeout);
    if (!self || !session || session->response != 0)
        co_return std::nullopt;
    m_session = PortalResults::sessionHandle(session->results);
    if (m_session.isEmpty())
        co_return std::nullopt;

    if (!m_listening) {
        m_listening = bus.connect(Portal::service, Portal::path, Portal::shortcutsInterface,
            QStringLiteral("Activated"), this,
            SLOT(portalActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }
    PortalRequest bound(bus);
    QDBusMessage bindCall = portalCall(QStringLiteral("BindShortcuts"));
    bindCall << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(wanted) << QString()
             << QVariantMap{{QStringLiteral("handle_token"), bound.token()}};
    const QDBusMessage bindReply = co_await bus.asyncCall(bindCall, int(Portal::sessionTimeout.count()));
    if (!self || bindReply.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    // GNOME asks the user in a dialog first, and answers only after a click.
    QTimer waiting;
    waiting.setSingleShot(true);
    connect(&waiting, &QTimer::timeout, this, [this] { setConfirming(true); });
    waiting.start(Portal::dialogDelay);
    const auto answer = co_await bound.answer(Portal::bindTimeout);
    if (!self)
        co_return std::nullopt;
    waiting.stop();
    setConfirming(false);
    if (!answer)
        co_return std::nullopt;
    // What the answer lists is bound, whatever its code: GNOME 48 answers 2 for a shortcut the user
    // added.
    co_return PortalResults::boundKeys(answer->results, desktop::shortcutId);
}

bool PortalShortcut::keptByWindowMenu(const QString &keys)
{
    if (keys.isEmpty())
        return false;
    if (!m_windowMenu) {
        // GSettings tells on the GUI thread's main loop, which is Qt's.
        m_windowMenu = std::make_unique<GnomeWindowMenu>([this] { emit windowMenuChanged(); });
    }
    for (const std::string &accelerator : m_windowMenu->accelerators()) {
        if (PortalResults::keysText(QString::fromStdString(accelerator)).compare(keys, Qt::CaseInsensitive)
            == 0)
            return true;
    }
    return false;
}

void PortalShortcut::setConfirming(bool confirming)
{
    if (m_confirming == confirming)
        return;
    m_confirming = confirming;
    emit confirmingChanged(confirming);
}

bool PortalShortcut::isSessionToken(const QString &token)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return valid.match(token).hasMatch();
}

QString PortalShortcut::newSessionToken()
{
    return QStringLiteral("quillo_") + QUuid::createUuid().toString(QUuid::Id128);
}

void PortalShortcut::portalActivated(
    const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &options)
{
    if (session.path() == m_session && id == desktop::shortcutId)
        emit activated(options.value(QStringLiteral("activation_token")).toString());
}
