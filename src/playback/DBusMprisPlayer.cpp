#include "DBusMprisPlayer.h"

#include "PlaybackConstants.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>

#include <climits>

DBusMprisPlayer::DBusMprisPlayer(const QDBusConnection &connection, const QString &service)
    : m_connection(connection)
    , m_service(service)
{ }

BusAnswer DBusMprisPlayer::properties(std::chrono::milliseconds timeout)
{
    BusAnswer answer
        = send(playback::propertiesInterface, QStringLiteral("GetAll"), {playback::playerInterface}, timeout);
    if (!answer.error)
        answer.value = answer.value.toMap();
    return answer;
}

BusAnswer DBusMprisPlayer::property(const QString &name, std::chrono::milliseconds timeout)
{
    return send(
        playback::propertiesInterface, QStringLiteral("Get"), {playback::playerInterface, name}, timeout);
}

BusAnswer DBusMprisPlayer::setProperty(
    const QString &name, const QVariant &value, std::chrono::milliseconds timeout)
{
    return send(playback::propertiesInterface, QStringLiteral("Set"),
        {playback::playerInterface, name, QVariant::fromValue(QDBusVariant(value))}, timeout);
}

BusAnswer DBusMprisPlayer::call(const QString &method, std::chrono::milliseconds timeout)
{
    return send(playback::playerInterface, method, {}, timeout);
}

BusAnswer DBusMprisPlayer::setPosition(
    const QString &trackId, qint64 microseconds, std::chrono::milliseconds timeout)
{
    return send(playback::playerInterface, QStringLiteral("SetPosition"),
        {QVariant::fromValue(QDBusObjectPath(trackId)), QVariant::fromValue<qlonglong>(microseconds)},
        timeout);
}

BusAnswer DBusMprisPlayer::seek(qint64 offsetMicroseconds, std::chrono::milliseconds timeout)
{
    return send(playback::playerInterface, QStringLiteral("Seek"),
        {QVariant::fromValue<qlonglong>(offsetMicroseconds)}, timeout);
}

BusAnswer DBusMprisPlayer::openUri(const QString &uri, std::chrono::milliseconds timeout)
{
    return send(playback::playerInterface, QStringLiteral("OpenUri"), {uri}, timeout);
}

BusAnswer DBusMprisPlayer::send(const QString &interface, const QString &method,
    const QVariantList &arguments, std::chrono::milliseconds timeout)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, playback::mprisPath, interface, method);
    message.setArguments(arguments);
    const int milliseconds = int(std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX));
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, milliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {QVariant(), errorRecord(reply)};
    const QVariantList values = reply.arguments();
    return {values.isEmpty() ? QVariant() : plain(values.constFirst()), std::nullopt};
}

QVariant DBusMprisPlayer::plain(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.userType() == qMetaTypeId<QDBusSignature>())
        return value.value<QDBusSignature>().signature();
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;

    const QDBusArgument argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QVariant key = plain(argument.asVariant());
            const QVariant entry = plain(argument.asVariant());
            argument.endMapEntry();
            map.insert(key.toString(), entry);
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list << plain(argument.asVariant());
        argument.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList fields;
        argument.beginStructure();
        while (!argument.atEnd())
            fields << plain(argument.asVariant());
        argument.endStructure();
        return fields;
    }
    default:
        return plain(argument.asVariant());
    }
}

ScriptError DBusMprisPlayer::errorRecord(const QDBusMessage &reply)
{
    ScriptError error;
    switch (QDBusError(reply).type()) {
    case QDBusError::AccessDenied:
        error.number = playback::notAllowedErrorNumber;
        break;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        error.number = playback::timedOutErrorNumber;
        break;
    case QDBusError::ServiceUnknown:
        error.number = playback::notRunningErrorNumber;
        break;
    default:
        break;
    }
    // An empty text is no message: the user gets the plain "did not respond" line instead.
    if (!reply.errorMessage().isEmpty())
        error.message = reply.errorMessage();
    return error;
}
