#pragma once

#include "ScriptReply.h"

#include <QString>

#include <optional>

// What one status reply says about Spotify's player, with every per-item default applied.
struct PlayerStatus {
    QString title;
    QString artist;
    QString artwork;
    bool playing = false;
    double position = 0;
    double duration = 1;
    double volume = 50;

    // Nothing unless the reply is a list of exactly seven items.
    static std::optional<PlayerStatus> read(const ScriptReply &reply);

    friend bool operator==(const PlayerStatus &, const PlayerStatus &) = default;
};

// The whole text as one floating-point number in the C locale, whatever the user's locale is:
// leading white space or anything after the number makes it no number.
std::optional<double> parseNumber(const QString &text);
