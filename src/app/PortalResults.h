#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One entry of the portal's a(sa{sv}) shortcut lists.
struct ShortcutEntry {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(ShortcutEntry)

QDBusArgument &operator<<(QDBusArgument &argument, const ShortcutEntry &entry);
const QDBusArgument &operator>>(const QDBusArgument &argument, ShortcutEntry &entry);

// What Quillo reads from the results of the portal's Response signals.
namespace PortalResults {

// The session's object path from CreateSession's results; empty when there is none.
QString sessionHandle(const QVariantMap &results);

// Whether BindShortcuts' results list the shortcut with this id among the bound ones.
bool grantsShortcut(const QVariantMap &results, const QString &id);

} // namespace PortalResults
