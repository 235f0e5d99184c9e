#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>

class Player;

// The player's shown values, notifying only when one changes. The player notifies every write,
// and a poll writes them all; views that bind here redraw only what a poll changed.
class PlayerValues : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Player *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY artistChanged)
    Q_PROPERTY(QString artwork READ artwork NOTIFY artworkChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool offersShuffle READ offersShuffle NOTIFY offersShuffleChanged)
    Q_PROPERTY(bool offersRepeat READ offersRepeat NOTIFY offersRepeatChanged)

public:
    using QObject::QObject;

    Player *player() const { return m_player; }
    void setPlayer(Player *player);

    // Without a player, the empty text, false and 0.
    QString title() const;
    QString artist() const;
    QString artwork() const;
    bool playing() const;
    double duration() const;
    QString error() const;
    bool available() const;
    bool offersShuffle() const;
    bool offersRepeat() const;

signals:
    void playerChanged();
    void titleChanged();
    void artistChanged();
    void artworkChanged();
    void playingChanged();
    void durationChanged();
    void errorChanged();
    void availableChanged();
    void offersShuffleChanged();
    void offersRepeatChanged();

private:
    QPointer<Player> m_player;
    std::array<QMetaObject::Connection, 9> m_connections;
};
