#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QList>
#include <QVariantMap>

// Looks at the session's Secret Service over plain D-Bus, apart from the program's own code.
namespace Keyring {

inline QDBusInterface service()
{
    return QDBusInterface(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QDBusConnection::sessionBus());
}

// How many items carry the connection's identity, locked or not; -1 when the search failed.
inline int connectionItems()
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> attributes{
        {QStringLiteral("service"), QStringLiteral("local.spotify-quillo")},
        {QStringLiteral("account"), QStringLiteral("refresh")},
    };
    QDBusMessage reply = service().call(QStringLiteral("SearchItems"), QVariant::fromValue(attributes));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    int count = 0;
    for (const QVariant &list : reply.arguments()) {
        QList<QDBusObjectPath> paths;
        qvariant_cast<QDBusArgument>(list) >> paths;
        count += paths.size();
    }
    return count;
}

// Locks the default collection; gnome-keyring does this without a prompt.
inline bool lockDefaultCollection()
{
    QDBusReply<QDBusObjectPath> alias
        = service().call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    if (!alias.isValid() || alias.value().path() == u"/")
        return false;
    QDBusMessage reply
        = service().call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{alias.value()}));
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace Keyring
