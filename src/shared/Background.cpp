/*
 * Runs queued jobs in order on a thread of their own, and stores coroutine handles that nothing
 * here resumes or destroys. Destroying a WorkerThread does not wait for its thread, which works
 * through the jobs left in the shared queue and then ends.
 */
#include "Background.h"

#include <QThread>

#include <vector>

void keepWaitingForGood(std::coroutine_handle<> waiting)
{
    static std::mutex mutex;
    // Never destroyed: what it holds stays until the process ends.
    static auto *const kept = new std::vector<std::coroutine_handle<>>;
    std::lock_guard lock(mutex);
    kept->push_back(waiting);
}

// Shared by the WorkerThread and its thread, so the thread can finish its work after the
// WorkerThread is gone.
struct WorkerThread::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;

    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                // Tests for an empty queue, not for stopping, so jobs pushed before the end still
                // run.
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs without the lock, so a job can take its time while others are pushed.
            job();
        }
    }
};

WorkerThread::WorkerThread(const QString &name)
    : m_queue(std::make_shared<Queue>())
{
    prepareGuiThread();
    QThread *thread = QThread::create([queue = m_queue] { queue->work(); });
    thread->setObjectName(name);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

WorkerThread::~WorkerThread()
{
    {
        std::lock_guard lock(m_queue->mutex);
        // Set under the lock, or the thread could miss the wake-up between its test and its wait.
        m_queue->stopping = true;
    }
    m_queue->wake.notify_one();
}

void WorkerThread::push(std::function<void()> job)
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
}
