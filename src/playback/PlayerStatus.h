#pragma once

#include <QString>
#include <QVariantMap>

// What Spotify's player says about itself, read from the properties of its MPRIS Player
// interface (plain Qt values, as BusValues::plain gives them), with a default for every value
// it leaves out or sends in a form nobody can read.
struct PlayerStatus {
    QString title;
    QString artist;
    QString artwork;
    bool playing = false;
    double position = 0; // seconds
    double duration = 1; // seconds, never below 1
    double volume = 50; // percent
    // Whether the player has the two switches at all: some installs of Spotify have neither.
    bool offersShuffle = true;
    bool offersRepeat = true;

    static PlayerStatus read(const QVariantMap &properties);

    // Where to fetch the art Spotify names: open.spotify.com/image/<id> (older clients) becomes
    // i.scdn.co/image/<id>; any other address stays.
    static QString artworkUrl(const QString &reported);

    friend bool operator==(const PlayerStatus &, const PlayerStatus &) = default;
};
