#include "Player.h"

#include "DBusMprisPlayer.h"
#include "PlaybackConstants.h"
#include "PlayerStatus.h"
#include "ScriptInterpreter.h"
#include "ScriptText.h"
#include "SpotifyWatcher.h"
#include "shared/Urls.h"

#include <QDBusConnection>
#include <QPointer>
#include <QTimer>

Player::Player(QObject *parent)
    : Player(playback::spotifyBusName, parent)
{ }

Player::Player(const QString &busName, QObject *parent)
    : QObject(parent)
    , m_title(playback::idleTitle)
    , m_artist(playback::idleArtist)
    , m_duration(playback::initialDuration)
    , m_volume(playback::initialVolume)
    , m_spotify(new SpotifyWatcher(QDBusConnection::sessionBus(), busName, this))
{
    auto interpreter = std::make_shared<ScriptInterpreter>(std::make_unique<DBusMprisPlayer>(busName));
    m_queue = std::make_unique<ScriptRunner>(
        [interpreter](const QString &text) { return interpreter->run(text); });

    m_timer = new QTimer(this);
    m_timer->setInterval(playback::pollInterval);
    connect(m_timer, &QTimer::timeout, this, [player = QPointer(this)] {
        if (player)
            player->refresh();
    });
    m_timer->start();

    refresh();
}

Player::~Player() = default;

void Player::refresh()
{
    askStatus();
}

QCoro::Task<> Player::askStatus()
{
    // Ticks and refreshes while a question is on its way are dropped, not queued behind it.
    if (m_busy)
        co_return;
    if (!m_spotify->isRunning()) {
        rest();
        co_return;
    }
    m_busy = true;
    const ScriptOutcome outcome = co_await script(playback::statusScript);
    // Only our own runner, going away with this player, drops a run: nothing here is left to touch.
    if (outcome.dropped)
        co_return;
    m_busy = false;
    // Spotify quit just before the question reached it: that is no failure to report.
    if (outcome.failure && outcome.failure->notRunning) {
        rest();
        co_return;
    }
    if (outcome.failure) {
        setError(outcome.failure->message);
        setAvailable(false);
        co_return;
    }
    if (!outcome.reply)
        co_return;
    const std::optional<PlayerStatus> status = PlayerStatus::read(*outcome.reply);
    if (!status)
        co_return;
    setError(QString());
    setAvailable(true);
    setTitle(status->title);
    setArtist(status->artist);
    setArtwork(status->artwork);
    setPlaying(status->playing);
    setPosition(status->position);
    setDuration(status->duration);
    publishVolume(status->volume);
    setOffers(outcome.reply->offersShuffle, outcome.reply->offersRepeat);
}

// What the panel shows while Spotify is not running.
void Player::rest()
{
    setAvailable(false);
    setPlaying(false);
    setTitle(playback::idleTitle);
    setArtist(playback::idleArtist);
    setArtwork(QString());
    setPosition(0);
    setDuration(playback::initialDuration);
}

void Player::command(const QString &text)
{
    send(text, QString());
}

void Player::playPause()
{
    command(playback::playPauseCommand);
}

void Player::previous()
{
    command(playback::previousTrackCommand);
}

void Player::next()
{
    command(playback::nextTrackCommand);
}

void Player::toggleShuffle()
{
    command(playback::toggleShuffleCommand);
}

void Player::toggleRepeat()
{
    command(playback::toggleRepeatCommand);
}

void Player::setVolume(double volume)
{
    command(volumeCommand(volume));
}

void Player::seek(double seconds)
{
    command(positionCommand(seconds));
}

void Player::playURI(const QString &uri)
{
    if (!scripttext::isTrackUri(uri)) {
        setError(playback::notATrackMessage);
        return;
    }
    // Nobody would take the song on the bus; the desktop starts Spotify at it instead.
    if (!m_spotify->isRunning()) {
        openURL(uri);
        return;
    }
    send(scripttext::playTrackCommand(uri), uri);
}

QCoro::Task<> Player::send(QString text, QString songLink)
{
    const ScriptOutcome outcome = co_await script(scripttext::commandSource(text));
    // Only our own runner, going away with this player, drops a run: nothing here is left to touch.
    if (outcome.dropped)
        co_return;
    if (outcome.failure && outcome.failure->notRunning) {
        // Spotify quit just before the command reached it.
        if (!songLink.isEmpty())
            openURL(songLink);
    } else if (outcome.failure) {
        setError(outcome.failure->message);
    }
    refresh();
}

QString Player::volumeCommand(double volume) const
{
    return playback::volumeCommandPrefix + scripttext::volumeText(volume);
}

QString Player::positionCommand(double seconds) const
{
    return playback::positionCommandPrefix + scripttext::positionText(seconds);
}

QCoro::Task<ScriptOutcome> Player::script(const QString &source)
{
    return m_queue->run(source);
}

template <typename T>
void Player::write(T &field, const T &value, void (Player::*written)(), void (Player::*altered)())
{
    const bool changed = field != value;
    field = value;
    // What binds to the change is current before what follows every write runs: the view
    // judges a new position against the duration the slider already shows.
    if (changed)
        emit(this->*altered)();
    emit(this->*written)();
}

void Player::setTitle(const QString &title)
{
    write(m_title, title, &Player::titleChanged, &Player::titleAltered);
}

void Player::setArtist(const QString &artist)
{
    write(m_artist, artist, &Player::artistChanged, &Player::artistAltered);
}

void Player::setArtwork(const QString &artwork)
{
    write(m_artwork, artwork, &Player::artworkChanged, &Player::artworkAltered);
}

void Player::setPlaying(bool playing)
{
    write(m_playing, playing, &Player::playingChanged, &Player::playingAltered);
}

void Player::setPosition(double position)
{
    m_position = position;
    emit positionChanged();
}

void Player::setDuration(double duration)
{
    write(m_duration, duration, &Player::durationChanged, &Player::durationAltered);
}

void Player::publishVolume(double volume)
{
    m_volume = volume;
    emit volumeChanged();
}

void Player::setError(const QString &error)
{
    write(m_error, error, &Player::errorChanged, &Player::errorAltered);
}

void Player::setAvailable(bool available)
{
    write(m_available, available, &Player::availableChanged, &Player::availableAltered);
}

void Player::setOffers(bool shuffle, bool repeat)
{
    write(m_offersShuffle, shuffle, &Player::offersShuffleChanged, &Player::offersShuffleAltered);
    write(m_offersRepeat, repeat, &Player::offersRepeatChanged, &Player::offersRepeatAltered);
}
