#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>

// Runs work on a thread of pool and gives its result as a future, which a coroutine can await.
template <typename Work> auto runIn(QThreadPool *pool, Work work) -> QFuture<decltype(work())>
{
    auto promise = std::make_shared<QPromise<decltype(work())>>();
    QFuture<decltype(work())> future = promise->future();
    pool->start([promise, work = std::move(work)] {
        promise->start();
        promise->addResult(work());
        promise->finish();
    });
    return future;
}
