#pragma once

#include <QString>

// What the player learns of a call that failed: the one line to show, and whether Spotify was
// not running at all (then the line is the bus's, and the player's resting state says it better).
struct PlaybackFailure {
    QString message;
    bool notRunning = false;

    // The failure a D-Bus error stands for: a refusal by the bus is the permission line, a call
    // nobody answered is "did not respond" (the bus's own sentence runs to two hundred
    // characters), any other error passes its own message on, and an empty one says nothing.
    static PlaybackFailure fromBusError(const QString &name, const QString &message);

    friend bool operator==(const PlaybackFailure &, const PlaybackFailure &) = default;
};
