#include "Player.h"

#include "MprisClient.h"
#include "PlaybackConstants.h"
#include "PlayerStatus.h"
#include "SpotifyWatcher.h"
#include "shared/Urls.h"

#include <QDBusConnection>
#include <QTimer>

namespace {

// Sets field to value; whether it changed.
template <typename T> bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

Player::Player(QObject *parent)
    : Player(playback::spotifyBusName, parent)
{ }

Player::Player(const QString &busName, QObject *parent)
    : QObject(parent)
    , m_title(PlaybackTexts::idleTitle())
    , m_artist(PlaybackTexts::idleArtist())
    , m_duration(playback::initialDuration)
    , m_volume(playback::initialVolume)
    , m_spotify(new SpotifyWatcher(QDBusConnection::sessionBus(), busName, this))
    , m_client(std::make_unique<MprisClient>(busName, m_spotify))
{
    // What one owner announced is no base for another's announcements.
    connect(m_spotify, &SpotifyWatcher::ownerChanged, this, [this] { m_properties.clear(); });
    connect(m_client.get(), &MprisClient::announced, this, &Player::follow);

    m_timer = new QTimer(this);
    m_timer->setInterval(playback::pollInterval);
    connect(m_timer, &QTimer::timeout, this, &Player::refresh);
    m_timer->start();

    refresh();
}

Player::~Player() = default;

void Player::refresh()
{
    // A status query asked for and not yet answered: this tick is dropped, not queued behind it.
    if (m_busy)
        return;
    if (!m_spotify->isRunning()) {
        rest();
        return;
    }
    m_busy = true;
    send(request::Status{});
}

void Player::playPause()
{
    send(request::Method{QStringLiteral("PlayPause")});
}

void Player::previous()
{
    send(request::Method{QStringLiteral("Previous")});
}

void Player::next()
{
    send(request::Method{QStringLiteral("Next")});
}

void Player::toggleShuffle()
{
    send(request::ToggleShuffle{});
}

void Player::toggleRepeat()
{
    send(request::ToggleRepeat{});
}

void Player::setVolume(double volume)
{
    send(request::SetVolume{mpris::volumeFraction(volume)});
}

void Player::seek(double seconds)
{
    const std::optional<qint64> microseconds = mpris::positionMicroseconds(seconds);
    // No position to send; what Spotify plays is still asked for, as after any command.
    if (!microseconds) {
        refresh();
        return;
    }
    send(request::SetPosition{*microseconds});
}

void Player::playURI(const QString &uri)
{
    if (!mpris::isTrackUri(uri)) {
        setError(PlaybackTexts::notATrack());
        return;
    }
    // Nobody would take the song on the bus; the desktop starts Spotify at it instead.
    if (!m_spotify->isRunning()) {
        openURL(uri);
        return;
    }
    send(request::OpenUri{uri}, uri);
}

void Player::send(MprisRequest request, QString songLink)
{
    m_queue.push_back({std::move(request), std::move(songLink)});
    if (!m_running)
        runQueue();
}

QCoro::Task<> Player::runQueue()
{
    m_running = true;
    while (!m_queue.empty()) {
        const Queued queued = std::move(m_queue.front());
        m_queue.pop_front();
        const MprisOutcome outcome = co_await m_client->perform(queued.request);
        // Only the client, going away with this player, drops a call: nothing here is left to touch.
        if (outcome.dropped)
            co_return;
        settle(queued, outcome);
    }
    m_running = false;
}

void Player::settle(const Queued &queued, const MprisOutcome &outcome)
{
    const bool notRunning = outcome.failure && outcome.failure->notRunning;
    if (std::holds_alternative<request::Status>(queued.request)) {
        m_busy = false;
        // Spotify quit just before the question reached it: that is no failure to report.
        if (notRunning)
            rest();
        else if (outcome.failure)
            fail(outcome.failure->message);
        else if (outcome.properties) {
            m_properties = *outcome.properties;
            publish(PlayerStatus::read(m_properties));
        }
        return;
    }
    // Spotify quit just before the command reached it.
    if (notRunning && !queued.songLink.isEmpty())
        openURL(queued.songLink);
    else if (outcome.failure && !notRunning)
        setError(outcome.failure->message);
    refresh();
}

void Player::follow(const QVariantMap &changed, const QStringList &invalidated)
{
    // With no reading of this owner's to build on, the reading asked for below brings it all.
    if (m_available && !m_properties.isEmpty()) {
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            m_properties.insert(it.key(), it.value());
        Notifications notified;
        take(PlayerStatus::read(m_properties), notified);
        notify(notified);
    }
    // Spotify never announces the position, which a new song or a pause moves: a reading follows.
    if (!changed.contains(QStringLiteral("Position")) || !invalidated.isEmpty())
        refresh();
}

void Player::publish(const PlayerStatus &status)
{
    Notifications notified;
    if (assign(m_error, QString()))
        notified << &Player::errorChanged;
    if (assign(m_available, true))
        notified << &Player::availableChanged;
    take(status, notified);
    notified << &Player::statusRead;
    notify(notified);
}

void Player::take(const PlayerStatus &status, Notifications &notified)
{
    if (assign(m_title, status.title))
        notified << &Player::titleChanged;
    if (assign(m_artist, status.artist))
        notified << &Player::artistChanged;
    if (assign(m_artwork, status.artwork))
        notified << &Player::artworkChanged;
    if (assign(m_playing, status.playing))
        notified << &Player::playingChanged;
    if (assign(m_duration, status.duration))
        notified << &Player::durationChanged;
    if (assign(m_position, status.position))
        notified << &Player::positionChanged;
    if (assign(m_volume, status.volume))
        notified << &Player::volumeChanged;
    if (assign(m_offersShuffle, status.offersShuffle))
        notified << &Player::offersShuffleChanged;
    if (assign(m_offersRepeat, status.offersRepeat))
        notified << &Player::offersRepeatChanged;
}

// What the panel shows while Spotify is not running; the volume and the last failure stay.
void Player::rest()
{
    m_properties.clear();
    Notifications notified;
    if (assign(m_available, false))
        notified << &Player::availableChanged;
    if (assign(m_playing, false))
        notified << &Player::playingChanged;
    if (assign(m_title, PlaybackTexts::idleTitle()))
        notified << &Player::titleChanged;
    if (assign(m_artist, PlaybackTexts::idleArtist()))
        notified << &Player::artistChanged;
    if (assign(m_artwork, QString()))
        notified << &Player::artworkChanged;
    if (assign(m_duration, playback::initialDuration))
        notified << &Player::durationChanged;
    if (assign(m_position, 0.0))
        notified << &Player::positionChanged;
    notified << &Player::statusRead;
    notify(notified);
}

// A status query failed: the last track stays on screen.
void Player::fail(const QString &message)
{
    Notifications notified;
    if (assign(m_error, message))
        notified << &Player::errorChanged;
    if (assign(m_available, false))
        notified << &Player::availableChanged;
    notify(notified);
}

void Player::notify(const Notifications &changed)
{
    for (void (Player::*signal)() : changed)
        emit(this->*signal)();
}

void Player::setError(const QString &error)
{
    if (assign(m_error, error))
        emit errorChanged();
}
