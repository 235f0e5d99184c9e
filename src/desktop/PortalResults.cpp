/*
 * Converts shortcut entries to and from D-Bus and extracts the session path and the bound keys
 * from the portal's result maps. boundKeys() finds the entry by id and passes its description
 * through keysText(), which also accepts bare accelerators.
 */
#include "PortalResults.h"

#include <QDBusObjectPath>
#include <QRegularExpression>

QDBusArgument &operator<<(QDBusArgument &argument, const ShortcutEntry &entry)
{
    // The field order is the wire format (sa{sv}) and must match the reading operator below.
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
    const QVariant value = results.value(QStringLiteral("session_handle"));
    // The handle is accepted as an object path or as a plain string; a missing entry ends as an
    // empty string.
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
            = keysText(entry.properties.value(QStringLiteral("trigger_description")).toString());
        // Empty still means bound, with keys unknown: 40 characters are kept, 41 give an empty
        // string.
        return keys.size() <= maxTriggerLength ? keys : QString();
    }
    return std::nullopt;
}

QString keysText(const QString &description)
{
    static const QRegularExpression accelerator(QStringLiteral("((?:<[A-Za-z0-9_]+>)+)([A-Za-z0-9_]+)"));
    static const QRegularExpression modifier(QStringLiteral("<([A-Za-z0-9_]+)>"));
    // "Press <Alt>space" captures "<Alt>" and "space", which become "Alt+Space"; the words around
    // the accelerator are dropped.
    const QRegularExpressionMatch match = accelerator.match(description);
    if (!match.hasMatch())
        return description.trimmed();
    // Indexing the first letter needs a non-empty word, which the pattern's + guarantees.
    const auto capitalised = [](QString word) {
        word = word.toLower();
        word[0] = word[0].toUpper();
        return word;
    };
    QStringList keys;
    for (auto it = modifier.globalMatch(match.captured(1)); it.hasNext();) {
        const QString name = it.next().captured(1).toLower();
        const bool control = name == u"control" || name == u"ctrl" || name == u"primary";
        keys.append(control ? QStringLiteral("Ctrl") : capitalised(name));
    }
    // Only the first letter changes, so a name like "Page_Up" keeps its inner capitals.
    QString key = match.captured(2);
    key[0] = key[0].toUpper();
    keys.append(key);
    return keys.join(QLatin1Char('+'));
}

} // namespace PortalResults
