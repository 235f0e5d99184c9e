#pragma once

#include "MprisRequest.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <memory>

class MprisClient;
class QTimer;
class SpotifyWatcher;
struct MprisOutcome;
struct PlayerStatus;

// What Spotify is playing, and the commands that change it. It follows what Spotify announces
// on the bus at once, and asks for the whole status every 1.5 seconds (and after every command),
// which brings the position and serves clients that announce nothing. Properties notify only
// when their value changes; statusRead says that a status was read, so a slider whose value
// Spotify ignored comes back to the unchanged reading.
//
// Calls to Spotify go one at a time, in the order asked, each limited to five seconds; they are
// made and answered on the GUI thread, which never waits for them. At most one status query is
// asked for at a time: ticks and refreshes meanwhile are dropped.
class Player : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program creates the one Player.")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY artistChanged)
    Q_PROPERTY(QString artwork READ artwork NOTIFY artworkChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    // Whether Spotify has the shuffle and repeat switches at all: some installs lack them.
    Q_PROPERTY(bool offersShuffle READ offersShuffle NOTIFY offersShuffleChanged)
    Q_PROPERTY(bool offersRepeat READ offersRepeat NOTIFY offersRepeatChanged)

public:
    // Drives Spotify's own media player on the session bus.
    explicit Player(QObject *parent = nullptr);
    // Drives the media player that owns busName on the session bus instead.
    Player(const QString &busName, QObject *parent);
    ~Player() override;

    QString title() const { return m_title; }
    QString artist() const { return m_artist; }
    QString artwork() const { return m_artwork; }
    bool playing() const { return m_playing; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    double volume() const { return m_volume; }
    QString error() const { return m_error; }
    bool available() const { return m_available; }
    bool offersShuffle() const { return m_offersShuffle; }
    bool offersRepeat() const { return m_offersRepeat; }

    // Besides the status and the commands, the program writes here once when the global
    // shortcut cannot be registered.
    void setError(const QString &error);

    // Asks Spotify for its state unless a question is already on its way.
    Q_INVOKABLE void refresh();
    // The commands of the views; a refresh follows each.
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void toggleRepeat();
    // Percent, 0 to 100; Spotify takes the whole percent below it.
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void seek(double seconds);
    // Plays one "spotify:track:…" link; anything else only sets error. While Spotify is not
    // running, the desktop opens the link instead, which starts Spotify at that song.
    Q_INVOKABLE void playURI(const QString &uri);

signals:
    void titleChanged();
    void artistChanged();
    void artworkChanged();
    void playingChanged();
    void positionChanged();
    void durationChanged();
    void volumeChanged();
    void errorChanged();
    void availableChanged();
    void offersShuffleChanged();
    void offersRepeatChanged();
    // A status was read: Spotify answered a status query, or was found not running. Comes after
    // the notifications of what the reading changed.
    void statusRead();

private:
    struct Queued {
        MprisRequest request;
        // Opened by the desktop should Spotify turn out not to be running.
        QString songLink;
    };

    // Queues one request; the queue runs while it holds any.
    void send(MprisRequest request, QString songLink = QString());
    QCoro::Task<> runQueue();
    void settle(const Queued &queued, const MprisOutcome &outcome);
    // The notifications of one reading, sent once every value of it is written: whoever hears
    // of one finds the others current. The duration comes before the position, so a new
    // position finds the slider's range already set.
    using Notifications = QList<void (Player::*)()>;

    // Takes what Spotify announced into the last reading.
    void follow(const QVariantMap &changed, const QStringList &invalidated);
    void publish(const PlayerStatus &status);
    // Writes the shown values of status, noting the notifications they need.
    void take(const PlayerStatus &status, Notifications &notified);
    void rest();
    void fail(const QString &message);
    void notify(const Notifications &changed);

    QString m_title;
    QString m_artist;
    QString m_artwork;
    bool m_playing = false;
    double m_position = 0;
    double m_duration;
    double m_volume;
    QString m_error;
    bool m_available = false;
    bool m_offersShuffle = true;
    bool m_offersRepeat = true;

    bool m_busy = false;
    bool m_running = false;
    std::deque<Queued> m_queue;
    // The last status read, and what the player announced since; empty when there is none of
    // the connection that owns the name now.
    QVariantMap m_properties;
    QTimer *m_timer = nullptr;
    SpotifyWatcher *m_spotify;
    // Declared last, so it goes first: a call still waiting comes back dropped while the rest of
    // the player is still whole, and the queue that awaited it ends without touching it.
    std::unique_ptr<MprisClient> m_client;
};
