#include "SpotifyWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

SpotifyWatcher::SpotifyWatcher(const QDBusConnection &connection, const QString &service, QObject *parent)
    : QObject(parent)
    , m_watcher(new QDBusServiceWatcher(service, connection, QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // Watch first, then ask once: an owner that comes or goes in between still reaches us as a change.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) {
            m_owner = newOwner;
            emit ownerChanged();
        });
    if (const QDBusConnectionInterface *bus = connection.interface()) {
        const QDBusReply<QString> owner = bus->serviceOwner(service);
        if (owner.isValid())
            m_owner = owner.value();
    }
}
