#pragma once

#include "ScriptReply.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What one run comes back with: the reply and what the caller must know of a failure (neither
// when no script could be made of the text), or that the run was dropped.
struct ScriptOutcome {
    std::optional<ScriptReply> reply;
    std::optional<ScriptFailure> failure;
    // The runner went away before the run could report, and so did whoever owns the runner.
    // Reply and failure are empty then.
    bool dropped = false;
};

// Runs scripts one at a time, in the order they were asked for, on a thread of its own named
// "quillo.spotify", so a slow or silent Spotify never holds up the GUI. Each run gets the timeout
// wrapper around its source, and whoever awaits it resumes once, later, on the GUI thread.
//
// Every run is answered exactly once, also when nobody is left to want the answer: a QCoro task
// that is never resumed keeps its frame (and everything in it) for good. Once the runner is gone,
// runs answer "dropped": those not yet started at once, inside the runner's destructor; the one in
// progress when it ends. The runner belongs to whoever awaits its runs, so a coroutine that gets
// "dropped" knows its owner is being destroyed or is gone, and returns without touching it; no
// other guard is needed after the co_await. Only a run that ends after the application object is
// gone, with no GUI thread left to go back to, resumes its coroutine, dropped, on the script thread.
class ScriptRunner
{
public:
    // Runs one full script text on the script thread. Nothing when no script can be made of it.
    using Engine = std::function<std::optional<ScriptResult>(const QString &text)>;

    explicit ScriptRunner(Engine engine);
    // Returns at once. A run in progress ends on its own (its timeout bounds it); runs not yet
    // started are dropped, since whoever asked for them is going away too.
    ~ScriptRunner();

    ScriptRunner(const ScriptRunner &) = delete;
    ScriptRunner &operator=(const ScriptRunner &) = delete;

    // Called on the GUI thread. The run is queued before this returns, so runs go in the order of
    // the calls, whether or not anyone awaits them.
    QCoro::Task<ScriptOutcome> run(QString source);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};
