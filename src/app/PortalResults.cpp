/*
 * Converts shortcut entries to and from their D-Bus form and picks single values out of the
 * portal's result maps. boundKeys() relies on the reading operator here to decode the list.
 */
#include "PortalResults.h"

#include <QDBusObjectPath>

QDBusArgument &operator<<(QDBusArgument &argument, const ShortcutEntry &entry)
{
    // The order of fields is the wire format and must match the reading operator.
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

namespace {
// A description longer than this is no description of keys the footer could show.
constexpr qsizetype maxTriggerLength = 40;
} // namespace

QString sessionHandle(const QVariantMap &results)
{
    // The handle is accepted both as an object path and as a plain string.
    const QVariant value = results.value(QStringLiteral("session_handle"));
    return value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>()
        ? value.value<QDBusObjectPath>().path()
        : value.toString();
}

std::optional<QString> boundKeys(const QVariantMap &results, const QString &id)
{
    const QList<ShortcutEntry> granted
        = qdbus_cast<QList<ShortcutEntry>>(results.value(QStringLiteral("shortcuts")));
    for (const ShortcutEntry &entry : granted) {
        if (entry.id != id)
            continue;
        const QString keys
            = entry.properties.value(QStringLiteral("trigger_description")).toString().trimmed();
        // Too long a description gives an empty string, not none: the shortcut is still bound,
        // only its keys are unknown.
        return keys.size() <= maxTriggerLength ? keys : QString();
    }
    return std::nullopt;
}

} // namespace PortalResults
