#pragma once

#include "GuiThread.h"

#include <QString>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Keeps the frame of a coroutine that will never be resumed (its result came when there was no
// GUI thread left to resume it on) until the process ends. Freeing it instead would pull it from
// under whoever owns the coroutine's task.
void keepWaitingForGood(std::coroutine_handle<> waiting);

// Resumes a coroutine on the GUI thread once; destroyed without having done so, it keeps the
// coroutine waiting for good.
class GuiResumption
{
public:
    explicit GuiResumption(std::coroutine_handle<> waiting)
        : m_waiting(waiting)
    { }
    ~GuiResumption()
    {
        if (m_waiting)
            keepWaitingForGood(m_waiting);
    }
    GuiResumption(const GuiResumption &) = delete;
    GuiResumption &operator=(const GuiResumption &) = delete;

    void operator()() { std::exchange(m_waiting, {}).resume(); }

private:
    std::coroutine_handle<> m_waiting;
};

// The result of work done on a WorkerThread, for a coroutine on the GUI thread to co_await: it
// resumes there once the result is in. A result that arrives after the application object has
// gone resumes nothing.
template <typename T> class BackgroundResult
{
public:
    struct Slot {
        std::mutex mutex;
        std::optional<T> value;
        std::coroutine_handle<> waiting;
    };

    explicit BackgroundResult(std::shared_ptr<Slot> slot)
        : m_slot(std::move(slot))
    { }

    bool await_ready() const
    {
        std::lock_guard lock(m_slot->mutex);
        return m_slot->value.has_value();
    }
    // Goes on at once when the result came in after await_ready() looked.
    bool await_suspend(std::coroutine_handle<> waiting)
    {
        std::lock_guard lock(m_slot->mutex);
        if (m_slot->value)
            return false;
        m_slot->waiting = waiting;
        return true;
    }
    T await_resume()
    {
        std::lock_guard lock(m_slot->mutex);
        return std::move(*m_slot->value);
    }

private:
    std::shared_ptr<Slot> m_slot;
};

// A thread of its own that runs work one item at a time, in the order it was handed over. Work
// and results pass through std::mutex, which ThreadSanitizer sees; QThreadPool and QFuture hand
// them over under locks it cannot see in Debian's Qt.
class WorkerThread
{
public:
    // Made on the GUI thread; name is the thread's.
    explicit WorkerThread(const QString &name);
    // Returns at once; the thread finishes the work already handed over, then ends.
    ~WorkerThread();

    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Called on the GUI thread. Runs work() on this thread, after the work handed over before.
    template <typename Work> auto run(Work work) -> BackgroundResult<decltype(work())>
    {
        using T = decltype(work());
        auto slot = std::make_shared<typename BackgroundResult<T>::Slot>();
        push([slot, work = std::move(work)]() mutable {
            T value = work();
            std::coroutine_handle<> waiting;
            {
                std::lock_guard lock(slot->mutex);
                slot->value = std::move(value);
                waiting = std::exchange(slot->waiting, {});
            }
            if (waiting) {
                auto resumption = std::make_shared<GuiResumption>(waiting);
                runOnGuiThread([resumption] { (*resumption)(); });
            }
        });
        return BackgroundResult<T>(slot);
    }

private:
    struct Queue;

    void push(std::function<void()> job);

    std::shared_ptr<Queue> m_queue;
};
