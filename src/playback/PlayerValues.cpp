/*
 * Relays a Player's change-only signals to views as notifications of its own. No value is copied:
 * the getters read the current player on demand, so a notification just tells a view to read
 * again. setPlayer moves the signal connections from one player to the next.
 */
#include "PlayerValues.h"

#include "Player.h"

namespace {

// Each change-only signal of the player and the notification it becomes here.
struct Forward {
    void (Player::*altered)();
    void (PlayerValues::*changed)();
};
// An entry's index is also its slot in m_connections, so the two array sizes must grow together.
constexpr std::array<Forward, 9> forwards{{
    {&Player::titleAltered, &PlayerValues::titleChanged},
    {&Player::artistAltered, &PlayerValues::artistChanged},
    {&Player::artworkAltered, &PlayerValues::artworkChanged},
    {&Player::playingAltered, &PlayerValues::playingChanged},
    {&Player::durationAltered, &PlayerValues::durationChanged},
    {&Player::errorAltered, &PlayerValues::errorChanged},
    {&Player::availableAltered, &PlayerValues::availableChanged},
    {&Player::offersShuffleAltered, &PlayerValues::offersShuffleChanged},
    {&Player::offersRepeatAltered, &PlayerValues::offersRepeatChanged},
}};

} // namespace

void PlayerValues::setPlayer(Player *player)
{
    if (m_player == player)
        return;
    // Otherwise the previous player would go on notifying through this object. Slots never
    // connected, as on the first call, are harmless to disconnect.
    for (QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
    // Set before any signal goes out, so handlers that call the getters already read the new
    // player.
    m_player = player;
    for (size_t i = 0; i < forwards.size(); ++i) {
        if (player)
            m_connections[i] = connect(player, forwards[i].altered, this, forwards[i].changed);
    }
    emit playerChanged();
    // Another player may show other values; telling too much here costs one redraw.
    for (const Forward &forward : forwards)
        emit(this->*forward.changed)();
}

QString PlayerValues::title() const
{
    // The QPointer becomes null when the player is destroyed, so the getters then fall back
    // instead of following a dangling pointer.
    return m_player ? m_player->title() : QString();
}

QString PlayerValues::artist() const
{
    return m_player ? m_player->artist() : QString();
}

QString PlayerValues::artwork() const
{
    return m_player ? m_player->artwork() : QString();
}

bool PlayerValues::playing() const
{
    return m_player && m_player->playing();
}

double PlayerValues::duration() const
{
    // A Player's own duration is at least 1, so 0 occurs only without one.
    return m_player ? m_player->duration() : 0;
}

QString PlayerValues::error() const
{
    return m_player ? m_player->error() : QString();
}

bool PlayerValues::available() const
{
    return m_player && m_player->available();
}

bool PlayerValues::offersShuffle() const
{
    return m_player && m_player->offersShuffle();
}

bool PlayerValues::offersRepeat() const
{
    return m_player && m_player->offersRepeat();
}
