#include "PortalResults.h"

#include <QDBusObjectPath>

#include <algorithm>

QDBusArgument &operator<<(QDBusArgument &argument, const ShortcutEntry &entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ShortcutEntry &entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

namespace PortalResults {

QString sessionHandle(const QVariantMap &results)
{
    const QVariant value = results.value(QStringLiteral("session_handle"));
    return value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>()
        ? value.value<QDBusObjectPath>().path()
        : value.toString();
}

bool grantsShortcut(const QVariantMap &results, const QString &id)
{
    const QList<ShortcutEntry> granted
        = qdbus_cast<QList<ShortcutEntry>>(results.value(QStringLiteral("shortcuts")));
    return std::any_of(
        granted.begin(), granted.end(), [&id](const ShortcutEntry &entry) { return entry.id == id; });
}

} // namespace PortalResults
