#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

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

// The keys BindShortcuts' results say the shortcut with this id is bound to, as the portal
// describes them (empty when it does not say, or says too much for keys); none when the results
// do not list the shortcut among the bound ones (a portal that read no shortcut lists none).
std::optional<QString> boundKeys(const QVariantMap &results, const QString &id);

// Keys as the panel names them ("Alt+Space") from a portal's or the desktop's description: GNOME
// describes them with GTK's accelerator ("Press <Alt>space", or "<Alt>space" in its settings),
// KDE as the panel does. A description without an accelerator is kept as it is.
QString keysText(const QString &description);

} // namespace PortalResults
