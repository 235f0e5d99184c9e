/*
 * Lets one process per session bus hold the application id and carries a later launch's request to
 * it. claim() tells whether this process got the name; when another has it, activateRunning() and
 * toggleRunning() send that owner a blocking method call. In the owner, the object exported by
 * publish() receives the call and turns it into the activated or toggled signal, with a startup id
 * picked from the platform data.
 */
#include "ApplicationService.h"

#include "AppConstants.h"
#include "desktop/DesktopConstants.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

const QString activationToken = QStringLiteral("activation-token");
const QString desktopStartupId = QStringLiteral("desktop-startup-id");
constexpr int activateTimeoutMs = 5000;
constexpr qsizetype maxTokenLength = 512;
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

// The desktop-startup-id wins when both are present; the activation-token fills in when it is
// missing or empty. 512 characters still pass, 513 give an empty string.
QString startupIdOf(const QVariantMap &platformData)
{
    QString token = platformData.value(desktopStartupId).toString();
    if (token.isEmpty())
        token = platformData.value(activationToken).toString();
    // Launch ids are short; anything longer is not one and is not passed on to the X server.
    if (token.size() > maxTokenLength)
        token.clear();
    return token;
}

// Holds the calling thread until the reply, for at most 5 seconds. An error reply or a timeout
// gives false.
bool callRunning(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        desktop::applicationId, desktop::applicationPath, applicationInterface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, activateTimeoutMs).type()
        == QDBusMessage::ReplyMessage;
}

} // namespace

ApplicationService::ApplicationService(QObject *parent)
    : QObject(parent)
{ }

ApplicationService::Claim ApplicationService::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Claim::NoBus;
    // Without queueing, a name already taken is reported at once instead of being handed over when
    // its owner quits.
    const auto reply = bus.interface()->registerService(desktop::applicationId,
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Claim::NoBus;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Owned : Claim::Running;
}

QVariantMap ApplicationService::launchPlatformData()
{
    QVariantMap platformData;
    for (const auto &[key, variable] : {std::pair{activationToken, "XDG_ACTIVATION_TOKEN"},
             std::pair{desktopStartupId, "DESKTOP_STARTUP_ID"}}) {
        if (const QString value = qEnvironmentVariable(variable); !value.isEmpty())
            platformData.insert(key, value);
    }
    return platformData;
}

bool ApplicationService::activateRunning(const QVariantMap &platformData)
{
    return callRunning(QStringLiteral("Activate"), {platformData});
}

bool ApplicationService::toggleRunning(const QVariantMap &platformData)
{
    // The list is wrapped so that it travels as one empty array argument, the action's parameter.
    return callRunning(QStringLiteral("ActivateAction"),
        {App::toggleAction, QVariant::fromValue(QVariantList()), platformData});
}

bool ApplicationService::publish()
{
    // Exports just the slots marked Q_SCRIPTABLE, so a new slot without the mark stays off the
    // bus.
    return QDBusConnection::sessionBus().registerObject(
        desktop::applicationPath, this, QDBusConnection::ExportScriptableSlots);
}

void ApplicationService::Activate(const QVariantMap &platformData)
{
    emit activated(startupIdOf(platformData));
}

// Other action names are ignored without an error to the caller.
void ApplicationService::ActivateAction(
    const QString &actionName, const QVariantList &, const QVariantMap &platformData)
{
    if (actionName == App::toggleAction)
        emit toggled(startupIdOf(platformData));
}
