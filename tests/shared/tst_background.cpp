#include "shared/Background.h"
#include "shared/GuiThread.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <semaphore>
#include <thread>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

// Work handed to a WorkerThread runs there in the order handed over, and whoever awaits it is
// resumed on the GUI thread, once, also when the result was in before the await.
class BackgroundTest : public QObject
{
    Q_OBJECT

private slots:
    void runsInOrderOnItsThreadAndResumesOnTheGuiThread();
    void aResultAlreadyInIsTakenWithoutWaiting();
    void finishesWorkHandedOverBeforeItWent();
    void tasksFromAnotherThreadRunOnTheGuiThreadInOrder();
};

namespace {

struct Done {
    QString thread;
    int order = -1;
};

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

BackgroundResult<Done> note(WorkerThread &worker, std::shared_ptr<std::atomic_int> counter, int pauseMs)
{
    return worker.run([counter, pauseMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        return Done{QThread::currentThread()->objectName(), counter->fetch_add(1)};
    });
}

// Awaits each result in turn and notes, for each, whether the coroutine went on on the GUI thread.
QCoro::Task<QList<std::pair<Done, bool>>> awaitInTurn(QList<BackgroundResult<Done>> results)
{
    QList<std::pair<Done, bool>> arrivals;
    for (BackgroundResult<Done> &result : results) {
        Done done = co_await result;
        arrivals.append({done, onGuiThread()});
    }
    co_return arrivals;
}

QCoro::Task<int> valueOf(BackgroundResult<int> result)
{
    co_return co_await result;
}

// What task comes back with; nothing when it has not within five seconds (a lost wake-up).
template <typename T> std::optional<T> within(QCoro::Task<T> task)
{
    auto value = std::make_shared<std::optional<T>>();
    task.then([value](T result) { *value = std::move(result); });
    if (!QTest::qWaitFor([&] { return value->has_value(); }, 5'000))
        return std::nullopt;
    return *value;
}

QCoro::Task<void> storeInto(BackgroundResult<int> result, std::shared_ptr<int> into)
{
    *into = co_await result;
}

} // namespace

void BackgroundTest::runsInOrderOnItsThreadAndResumesOnTheGuiThread()
{
    WorkerThread worker(u"quillo.test"_s);
    auto counter = std::make_shared<std::atomic_int>(0);
    // A slow first piece of work must not be overtaken by the quick ones handed over after it.
    const QList<BackgroundResult<Done>> results{
        note(worker, counter, 50), note(worker, counter, 0), note(worker, counter, 0)};
    const auto arrivals = within(awaitInTurn(results)).value_or(QList<std::pair<Done, bool>>());
    QCOMPARE(arrivals.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(arrivals[i].first.thread, u"quillo.test"_s);
        QCOMPARE(arrivals[i].first.order, i);
        QVERIFY(arrivals[i].second);
    }
}

void BackgroundTest::aResultAlreadyInIsTakenWithoutWaiting()
{
    WorkerThread worker(u"quillo.test"_s);
    const BackgroundResult<int> result = worker.run([] { return 7; });
    // Work runs in order: once the next piece is done, the first result is in.
    QCOMPARE(within(valueOf(worker.run([] { return 0; }))), std::optional(0));

    // Nothing will wake a coroutine that waits for a result already in: it must go on at once,
    // before the event loop runs again.
    auto stored = std::make_shared<int>(0);
    storeInto(result, stored);
    QCOMPARE(*stored, 7);
}

void BackgroundTest::finishesWorkHandedOverBeforeItWent()
{
    auto worker = std::make_unique<WorkerThread>(u"quillo.test"_s);
    const BackgroundResult<int> result = worker->run([] {
        std::this_thread::sleep_for(20ms);
        return 7;
    });
    worker.reset();
    QCOMPARE(within(valueOf(result)), std::optional(7));
}

void BackgroundTest::tasksFromAnotherThreadRunOnTheGuiThreadInOrder()
{
    prepareGuiThread();
    auto ran = std::make_shared<QList<std::pair<int, bool>>>();
    bool handedOver = true;
    std::thread sender([ran, &handedOver] {
        for (int i = 0; i < 100; ++i)
            handedOver = runOnGuiThread([ran, i] { ran->append({i, onGuiThread()}); }) && handedOver;
    });
    sender.join();
    QVERIFY(handedOver);
    QTRY_COMPARE(ran->size(), 100);
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(ran->at(i).first, i);
        QVERIFY(ran->at(i).second);
    }
}

namespace {

// Quitting with work in flight: a result that comes in after the application object has gone
// must resume nothing (the coroutine would go on among destroyed objects), and the coroutine
// waiting for it is kept, not leaked (the sanitizer builds check for leaks at exit). True when it
// held.
bool aResultAfterTheApplicationWentResumesNothing(int argc, char **argv)
{
    std::binary_semaphore release(0);
    std::binary_semaphore finished(0);
    auto stored = std::make_shared<int>(0);
    std::unique_ptr<WorkerThread> worker;
    {
        QCoreApplication application(argc, argv);
        worker = std::make_unique<WorkerThread>(u"quillo.test"_s);
        storeInto(worker->run([&release] {
            release.acquire();
            return 7;
        }),
            stored);
    }
    release.release();
    worker->run([&finished] {
        finished.release();
        return 0;
    });
    finished.acquire();
    return *stored == 0;
}

} // namespace

int main(int argc, char **argv)
{
    int status = 0;
    {
        QCoreApplication application(argc, argv);
        BackgroundTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    if (!aResultAfterTheApplicationWentResumesNothing(argc, argv)) {
        std::fprintf(
            stderr, "FAIL!  : a result that came after the application object went resumed its coroutine\n");
        return 1;
    }
    return status;
}
#include "tst_background.moc"
