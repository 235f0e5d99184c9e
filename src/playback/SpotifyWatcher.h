#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

// Whether Spotify is running, and which connection it is: the owner of its media player name on
// the bus. A service watcher keeps the answer current, so asking costs nothing.
class SpotifyWatcher : public QObject
{
    Q_OBJECT

public:
    SpotifyWatcher(const QDBusConnection &connection, const QString &service, QObject *parent = nullptr);

    bool isRunning() const { return !m_owner.isEmpty(); }
    // The unique name of the connection that owns the name; empty while nobody does.
    QString owner() const { return m_owner; }

signals:
    void ownerChanged();

private:
    QDBusServiceWatcher *m_watcher;
    QString m_owner;
};
