#pragma once

#include <QString>
#include <QVariantList>

#include <optional>

// The list a script answers with. Items count from 1, as the scripts count them; an invalid
// QVariant is an item the player had no value for, which reads as nothing in every form.
struct ScriptReply {
    QVariantList items;
    // Which of its two switches the player offers: only the status reply says, by the properties
    // the player has. Some installs of Spotify have neither.
    bool offersShuffle = true;
    bool offersRepeat = true;

    int numberOfItems() const { return int(items.size()); }
    std::optional<QString> text(int index) const;
    std::optional<bool> boolean(int index) const;
    std::optional<qint32> int32(int index) const;

    friend bool operator==(const ScriptReply &, const ScriptReply &) = default;
};

// What a failed run reports; either part may be missing.
struct ScriptError {
    std::optional<int> number;
    std::optional<QString> message;

    friend bool operator==(const ScriptError &, const ScriptError &) = default;
};

// The outcome of one run: a reply, an error record, or (rarely) both or neither.
struct ScriptResult {
    std::optional<ScriptReply> reply;
    std::optional<ScriptError> error;
};

// What the caller of a failed run learns: the one line to show, and whether Spotify was not
// running at all (then the line is the bus's, and the player's resting state says it better).
struct ScriptFailure {
    QString message;
    bool notRunning = false;

    friend bool operator==(const ScriptFailure &, const ScriptFailure &) = default;
};
