#pragma once

#include "ScriptRunner.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QTimer;
class SpotifyWatcher;

// What Spotify is playing, kept current by asking every 1.5 seconds, and the commands that
// change it. Every write to a property notifies, also when the value stays the same. Scripts run
// on the "quillo.spotify" thread; everything else here happens on the GUI thread. Each question
// and each command is one coroutine that sends its script, awaits the outcome and publishes it;
// the player owns the runner, so an outcome the runner marks dropped means the player is gone.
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
    // The commands of the views; each sends its text and a refresh follows.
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

    // Sends one command text ("playpause", "next track", volumeCommand(37), ...); a refresh follows.
    void command(const QString &text);
    // The command texts for the two sliders, with their numbers written as Spotify reads them.
    QString volumeCommand(double volume) const;
    QString positionCommand(double seconds) const;

    // Runs one script source on the script thread; the outcome comes back on the GUI thread.
    QCoro::Task<ScriptOutcome> script(const QString &source);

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

    // Beside each notification of a shown value, one only for a write that changed it
    // (PlayerValues turns these into properties). The sliders' position and volume follow
    // every write instead: a command Spotify ignored is undone by the next equal reading.
    void titleAltered();
    void artistAltered();
    void artworkAltered();
    void playingAltered();
    void durationAltered();
    void errorAltered();
    void availableAltered();
    void offersShuffleAltered();
    void offersRepeatAltered();

private:
    // Writes one value: notifies through altered if the value changed, then through written.
    template <typename T>
    void write(T &field, const T &value, void (Player::*written)(), void (Player::*altered)());
    // Asks for the status and publishes the answer; one question at a time.
    QCoro::Task<> askStatus();
    void rest();
    // Sends one command, shows its failure and refreshes. When Spotify turns out not to be running,
    // the desktop opens songLink instead, if there is one.
    QCoro::Task<> send(QString text, QString songLink);
    void setTitle(const QString &title);
    void setArtist(const QString &artist);
    void setArtwork(const QString &artwork);
    void setPlaying(bool playing);
    void setPosition(double position);
    void setDuration(double duration);
    void publishVolume(double volume);
    void setAvailable(bool available);
    void setOffers(bool shuffle, bool repeat);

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
    QTimer *m_timer = nullptr;
    SpotifyWatcher *m_spotify;
    std::unique_ptr<ScriptRunner> m_queue;
};
