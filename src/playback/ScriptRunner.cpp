#include "ScriptRunner.h"

#include "PlaybackConstants.h"
#include "ScriptText.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

// Shared by the runner and its thread, so the thread can finish a run after the runner is gone.
// The thread waits on a condition variable rather than an event loop: a poll every 1.5 seconds
// should cost one wake-up, not a pass through the event dispatcher.
struct ScriptRunner::Queue {
    struct Run {
        QString source;
        Completion completion;
    };

    Engine engine;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Run> runs;
    bool stopping = false;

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
        // Posted events reach the GUI thread in the order they were posted, after earlier work.
        // Once the application object is gone there is nobody left to tell.
        QCoreApplication *const application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [completion = std::move(run.completion), reply = std::move(reply), failure = std::move(failure)] {
                completion(reply, failure);
            },
            Qt::QueuedConnection);
    }
};

ScriptRunner::ScriptRunner(Engine engine)
    : m_queue(std::make_shared<Queue>())
{
    m_queue->engine = std::move(engine);
    QThread *thread = QThread::create([queue = m_queue] { queue->work(); });
    thread->setObjectName(playback::queueName);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

ScriptRunner::~ScriptRunner()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
        m_queue->runs.clear();
    }
    m_queue->wake.notify_one();
}

void ScriptRunner::run(const QString &source, Completion completion)
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->runs.push_back({source, std::move(completion)});
    }
    m_queue->wake.notify_one();
}
