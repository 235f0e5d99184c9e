#include "GuiThread.h"

#include <QCoreApplication>
#include <QObject>

#include <deque>
#include <mutex>
#include <utility>

namespace {

// Lives on the GUI thread as a child of the application object, and goes with it.
class Mailbox : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Mailbox() override;

    // Invoked by name: a queued call by name carries no data made on the calling thread.
    Q_INVOKABLE void deliverOne();
};

struct Post {
    std::mutex mutex;
    Mailbox *mailbox = nullptr;
    std::deque<std::function<void()>> tasks;
};

// Never destroyed: a thread may still hand work over while the process exits.
Post &post()
{
    static Post *const instance = new Post;
    return *instance;
}

Mailbox::~Mailbox()
{
    std::deque<std::function<void()>> unrun;
    {
        std::lock_guard lock(post().mutex);
        post().mailbox = nullptr;
        unrun.swap(post().tasks);
    }
    // Destroyed here, outside the lock: destroying one may hand over more work.
}

void Mailbox::deliverOne()
{
    std::function<void()> task;
    {
        std::lock_guard lock(post().mutex);
        if (post().tasks.empty())
            return;
        task = std::move(post().tasks.front());
        post().tasks.pop_front();
    }
    task();
}

} // namespace

void prepareGuiThread()
{
    QCoreApplication *const application = QCoreApplication::instance();
    if (!application)
        return;
    std::lock_guard lock(post().mutex);
    if (!post().mailbox)
        post().mailbox = new Mailbox(application);
}

bool runOnGuiThread(std::function<void()> task)
{
    {
        std::lock_guard lock(post().mutex);
        if (post().mailbox) {
            post().tasks.push_back(std::move(task));
            // One wake-up per task, so each runs where its own posted event would have. Posted
            // under the lock, while the mailbox cannot go.
            QMetaObject::invokeMethod(post().mailbox, "deliverOne", Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

#include "GuiThread.moc"
