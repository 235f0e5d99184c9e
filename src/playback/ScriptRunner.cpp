#include "ScriptRunner.h"

#include "PlaybackConstants.h"
#include "ScriptText.h"

#include <QCoreApplication>
#include <QThread>

ScriptRunner::ScriptRunner(Engine engine)
    : m_engine(std::make_shared<Engine>(std::move(engine)))
    , m_thread(new QThread)
    , m_worker(new QObject)
{
    m_thread->setObjectName(playback::queueName);
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
}

ScriptRunner::~ScriptRunner()
{
    m_thread->quit();
}

void ScriptRunner::run(const QString &source, Completion completion)
{
    // Events posted to one object are delivered in the order they were posted: runs keep call order.
    QMetaObject::invokeMethod(
        m_worker,
        [engine = m_engine, source, completion = std::move(completion)]() mutable {
            std::optional<ScriptReply> reply;
            std::optional<QString> error;
            if (const std::optional<ScriptResult> result = (*engine)(scripttext::wrapped(source))) {
                reply = result->reply;
                if (result->error)
                    error = scripttext::errorMessage(*result->error);
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [completion = std::move(completion), reply = std::move(reply), error = std::move(error)] {
                    completion(reply, error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
