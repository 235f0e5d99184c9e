#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

// Whether Spotify is running: whether its media player name has an owner on the bus. A service
// watcher keeps the answer current, so asking costs nothing.
class SpotifyWatcher : public QObject
{
    Q_OBJECT

public:
    SpotifyWatcher(const QDBusConnection &connection, const QString &service, QObject *parent = nullptr);

    bool isRunning() const { return m_running; }

signals:
    void runningChanged(bool running);

private:
    QDBusServiceWatcher *m_watcher;
    bool m_running = false;
};
