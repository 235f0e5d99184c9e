#include "ScriptRunner.h"

#include "PlaybackConstants.h"
#include "ScriptText.h"
#include "shared/GuiThread.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <mutex>
#include <utility>

namespace {

ScriptOutcome droppedOutcome()
{
    ScriptOutcome outcome;
    outcome.dropped = true;
    return outcome;
}

// Resumes the coroutine that awaits one run, exactly once: with the outcome it is handed, or with
// a dropped one when it is destroyed without (its run was dropped, or nobody is left to tell).
class Resumption
{
public:
    Resumption() = default;
    Resumption(std::coroutine_handle<> waiting, ScriptOutcome *outcome)
        : m_waiting(waiting)
        , m_outcome(outcome)
    { }
    Resumption(Resumption &&other) noexcept
        : m_waiting(std::exchange(other.m_waiting, {}))
        , m_outcome(other.m_outcome)
    { }
    Resumption &operator=(Resumption &&other) noexcept
    {
        if (this != &other) {
            drop();
            m_waiting = std::exchange(other.m_waiting, {});
            m_outcome = other.m_outcome;
        }
        return *this;
    }
    ~Resumption() { drop(); }

    void operator()(ScriptOutcome outcome)
    {
        *m_outcome = std::move(outcome);
        std::exchange(m_waiting, {}).resume();
    }

private:
    void drop()
    {
        if (m_waiting)
            (*this)(droppedOutcome());
    }

    std::coroutine_handle<> m_waiting;
    ScriptOutcome *m_outcome = nullptr;
};

} // namespace

// Shared by the runner and its thread, so the thread can finish a run after the runner is gone.
// The thread waits on a condition variable rather than an event loop: a poll every 1.5 seconds
// should cost one wake-up, not a pass through the event dispatcher.
struct ScriptRunner::Queue {
    struct Run {
        QString source;
        Resumption resumption;
    };

    Engine engine;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Run> runs;
    bool stopping = false;
    // Set on the GUI thread when the runner goes, read there when an outcome arrives.
    std::shared_ptr<std::atomic_bool> runnerGone = std::make_shared<std::atomic_bool>(false);

    void push(Run run)
    {
        {
            std::lock_guard lock(mutex);
            runs.push_back(std::move(run));
        }
        wake.notify_one();
    }

    void work()
    {
        for (;;) {
            Run next;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !runs.empty(); });
                if (stopping)
                    return;
                next = std::move(runs.front());
                runs.pop_front();
            }
            execute(std::move(next));
        }
    }

    void execute(Run run)
    {
        std::optional<ScriptReply> reply;
        std::optional<ScriptFailure> failure;
        if (const std::optional<ScriptResult> result = engine(scripttext::wrapped(run.source))) {
            reply = result->reply;
            if (result->error)
                failure = scripttext::failure(*result->error);
        }
        // Handed to the GUI thread in the order of the runs, after earlier work. Once the
        // application object is gone there is nobody left to tell, and no GUI thread to go back
        // to: the run is dropped here, and its coroutine, learning only that, just ends. An outcome
        // the application discards unread is dropped the same way.
        auto resumption = std::make_shared<Resumption>(std::move(run.resumption));
        runOnGuiThread([runnerGone = runnerGone, resumption,
                           outcome = ScriptOutcome{std::move(reply), std::move(failure)}]() mutable {
            (*resumption)(*runnerGone ? droppedOutcome() : std::move(outcome));
        });
    }
};

ScriptRunner::ScriptRunner(Engine engine)
    : m_queue(std::make_shared<Queue>())
{
    m_queue->engine = std::move(engine);
    prepareGuiThread();
    QThread *thread = QThread::create([queue = m_queue] { queue->work(); });
    thread->setObjectName(playback::queueName);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

ScriptRunner::~ScriptRunner()
{
    std::deque<Queue::Run> dropped;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
        dropped.swap(m_queue->runs);
    }
    m_queue->wake.notify_one();
    *m_queue->runnerGone = true;
    // Leaving, dropped resumes each waiting coroutine, outside the lock and in the order asked.
}

QCoro::Task<ScriptOutcome> ScriptRunner::run(QString source)
{
    // Queues the run as this coroutine suspends, and hands back the outcome it is resumed with.
    struct Queueing {
        Queue &queue;
        QString source;
        ScriptOutcome outcome;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            queue.push({std::move(source), Resumption(waiting, &outcome)});
        }
        ScriptOutcome await_resume() { return std::move(outcome); }
    };
    // A named awaiter, not a temporary: GCC 12 destroys a temporary aggregate operand of co_await
    // twice once the coroutine has suspended on it.
    Queueing queueing{*m_queue, std::move(source), {}};
    co_return co_await queueing;
}
