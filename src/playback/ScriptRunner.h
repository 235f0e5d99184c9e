#pragma once

#include "ScriptReply.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Runs scripts one at a time, in the order they were asked for, on a thread of its own named
// "quillo.spotify", so a slow or silent Spotify never holds up the GUI. Each run gets the timeout
// wrapper around its source; its completion is called once, later, on the GUI thread, with the
// reply and what the caller must know of a failure (neither when no script could be made of the text).
class ScriptRunner
{
public:
    // Runs one full script text on the script thread. Nothing when no script can be made of it.
    using Engine = std::function<std::optional<ScriptResult>(const QString &text)>;
    using Completion
        = std::function<void(std::optional<ScriptReply> reply, std::optional<ScriptFailure> failure)>;

    explicit ScriptRunner(Engine engine);
    // Returns at once. A run in progress ends on its own (its timeout bounds it); runs not yet
    // started are dropped, completions and all, since whoever asked for them is going away too.
    ~ScriptRunner();

    ScriptRunner(const ScriptRunner &) = delete;
    ScriptRunner &operator=(const ScriptRunner &) = delete;

    // Called on the GUI thread; returns at once.
    void run(const QString &source, Completion completion);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};
