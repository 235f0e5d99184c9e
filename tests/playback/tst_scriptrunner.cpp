/*
 * Checks the order, the threads and the outcomes of ScriptRunner. Each test hands the runner a
 * lambda as its engine; run() queues a text for it, and the continuation from collect() stores the
 * result in a shared list. The engine runs on the script thread, so what it records sits behind a
 * mutex in Seen, while the outcomes are gathered on the GUI thread and need no lock. The tests
 * spin the event loop until the expected number of outcomes has arrived.
 */
#include "playback/ScriptRunner.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>
#include <mutex>
#include <semaphore>

using namespace Qt::StringLiterals;

// The runner against a small engine of the test's own, to watch where and in which order runs
// happen. What runs the scripts for real is covered against the fake Spotify in tst_player.
class ScriptRunnerTest : public QObject
{
    Q_OBJECT

private slots:
    void runsInCallOrderOnTheScriptThread();
    void completesOnTheGuiThreadOncePerCall();
    void passesNeitherWhenNoScriptCanBeMade();
    void turnsAnErrorRecordIntoTheLineShown_data();
    void turnsAnErrorRecordIntoTheLineShown();
    void keepsTheReplyThatCameWithAnError();
    void queuesARunNobodyAwaits();
    void answersDroppedOnceTheRunnerIsGone();
};

namespace {

// Shared with the script thread through standard primitives, which ThreadSanitizer sees.
struct Seen {
    std::mutex mutex;
    QStringList texts;
    QStringList threads;
};

// A ScriptOutcome flattened for comparison, with the thread it arrived on. Reply and error are not
// exclusive: a run can bring both, or neither.
struct Outcome {
    std::optional<ScriptReply> reply;
    std::optional<QString> error;
    bool notRunning = false;
    bool onGuiThread = false;
    bool dropped = false;
};

// The returned function shares ownership of the list, so an outcome that arrives after the test
// has returned still has somewhere to go.
std::function<void(ScriptOutcome)> collect(std::shared_ptr<QList<Outcome>> outcomes)
{
    return [outcomes](ScriptOutcome outcome) {
        const std::optional<ScriptFailure> &failure = outcome.failure;
        outcomes->append(Outcome{outcome.reply, failure ? std::optional(failure->message) : std::nullopt,
            failure && failure->notRunning,
            QThread::currentThread() == QCoreApplication::instance()->thread(), outcome.dropped});
    };
}

} // namespace

void ScriptRunnerTest::runsInCallOrderOnTheScriptThread()
{
    auto seen = std::make_shared<Seen>();
    ScriptRunner runner([seen](const QString &text) -> std::optional<ScriptResult> {
        QThread::msleep(20); // later calls would overtake a slow first one if runs were not serial
        std::lock_guard lock(seen->mutex);
        seen->texts << text;
        seen->threads << QThread::currentThread()->objectName();
        return ScriptResult{ScriptReply{{text}}, std::nullopt};
    });
    auto outcomes = std::make_shared<QList<Outcome>>();
    for (const QString &source : {u"one"_s, u"two"_s, u"three"_s})
        runner.run(source).then(collect(outcomes));

    // Outcomes are delivered through the event loop, which this keeps running while it waits.
    QTRY_COMPARE(outcomes->size(), 3);
    std::lock_guard lock(seen->mutex);
    QCOMPARE(seen->texts,
        (QStringList{u"with timeout of 5 seconds\none\nend timeout"_s,
            u"with timeout of 5 seconds\ntwo\nend timeout"_s,
            u"with timeout of 5 seconds\nthree\nend timeout"_s}));
    QCOMPARE(seen->threads, QStringList(3, u"quillo.spotify"_s));
    // The items of a reply count from 1 and the lists from 0. The engine echoes its text, so a
    // match shows that each caller got the reply to its own run.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(outcomes->at(i).reply->text(1), std::optional(seen->texts.at(i)));
}

void ScriptRunnerTest::completesOnTheGuiThreadOncePerCall()
{
    ScriptRunner runner([](const QString &) { return std::optional(ScriptResult{}); });
    auto outcomes = std::make_shared<QList<Outcome>>();
    for (int i = 0; i < 20; ++i)
        runner.run(QString::number(i)).then(collect(outcomes));
    QTRY_COMPARE(outcomes->size(), 20);
    // Gives a second completion of the same call time to turn up before the count is checked
    // again.
    QTest::qWait(100);
    QCOMPARE(outcomes->size(), 20);
    for (const Outcome &outcome : *outcomes)
        QVERIFY(outcome.onGuiThread);
}

void ScriptRunnerTest::passesNeitherWhenNoScriptCanBeMade()
{
    // An empty result from the engine means that the text gave no script. It is not reported as an
    // error, yet the caller is still resumed.
    ScriptRunner runner([](const QString &) { return std::optional<ScriptResult>(); });
    auto outcomes = std::make_shared<QList<Outcome>>();
    runner.run(u"gibberish"_s).then(collect(outcomes));
    QTRY_COMPARE(outcomes->size(), 1);
    QVERIFY(!outcomes->at(0).reply);
    QVERIFY(!outcomes->at(0).error);
    QVERIFY(!outcomes->at(0).notRunning);
}

void ScriptRunnerTest::turnsAnErrorRecordIntoTheLineShown_data()
{
    QTest::addColumn<ScriptError>("record");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("notRunning");
    // For -1743 and -1712 a fixed line replaces the record's message. For -600 the message is
    // passed on as it is and notRunning is set, which tells a closed Spotify from a failing one.
    QTest::newRow("refused")
        << ScriptError{-1743, u"The bus refused."_s}
        << u"The session bus does not let Quillo control Spotify. Check Quillo's sandbox permissions."_s
        << false;
    QTest::newRow("not running")
        << ScriptError{-600,
               u"The name org.mpris.MediaPlayer2.spotify was not provided by any .service files"_s}
        << u"The name org.mpris.MediaPlayer2.spotify was not provided by any .service files"_s << true;
    QTest::newRow("no reply") << ScriptError{-1712, u"Did not receive a reply."_s}
                              << u"Spotify did not respond."_s << false;
}

void ScriptRunnerTest::turnsAnErrorRecordIntoTheLineShown()
{
    QFETCH(ScriptError, record);
    QFETCH(QString, line);
    QFETCH(bool, notRunning);
    ScriptRunner runner(
        [record](const QString &) { return std::optional(ScriptResult{std::nullopt, record}); });
    auto outcomes = std::make_shared<QList<Outcome>>();
    runner.run(u"playpause"_s).then(collect(outcomes));
    QTRY_COMPARE(outcomes->size(), 1);
    QCOMPARE(outcomes->at(0).error, std::optional(line));
    QCOMPARE(outcomes->at(0).notRunning, notRunning);
}

void ScriptRunnerTest::keepsTheReplyThatCameWithAnError()
{
    ScriptRunner runner([](const QString &) {
        // Neither a number nor a message is given, so the error falls back to the line for a
        // missing reply, and the reply must survive beside it.
        return std::optional(ScriptResult{ScriptReply{{1, 2}}, ScriptError{std::nullopt, std::nullopt}});
    });
    auto outcomes = std::make_shared<QList<Outcome>>();
    runner.run(u"x"_s).then(collect(outcomes));
    QTRY_COMPARE(outcomes->size(), 1);
    QCOMPARE(outcomes->at(0).error, std::optional(u"Spotify did not respond."_s));
    QVERIFY(outcomes->at(0).reply);
    QCOMPARE(outcomes->at(0).reply->numberOfItems(), 2);
}

// A run is queued when asked for, not when awaited: a caller that drops the task still gets its
// run, in its place in the order.
void ScriptRunnerTest::queuesARunNobodyAwaits()
{
    auto seen = std::make_shared<Seen>();
    ScriptRunner runner([seen](const QString &text) {
        std::lock_guard lock(seen->mutex);
        seen->texts << text;
        return std::optional(ScriptResult{});
    });
    // The returned task is dropped at once, before the run needs to have begun.
    runner.run(u"unawaited"_s);
    auto outcomes = std::make_shared<QList<Outcome>>();
    runner.run(u"awaited"_s).then(collect(outcomes));
    // Runs are serial, so once the second has answered, the first must have been recorded already.
    QTRY_COMPARE(outcomes->size(), 1);
    std::lock_guard lock(seen->mutex);
    QCOMPARE(seen->texts,
        (QStringList{u"with timeout of 5 seconds\nunawaited\nend timeout"_s,
            u"with timeout of 5 seconds\nawaited\nend timeout"_s}));
}

// Whoever awaits a run is resumed once even when the runner goes first: runs not yet started
// answer "dropped" before the runner's destructor returns, the one in progress when it ends, and
// never with its reply, since whoever owned the runner may be gone by then.
void ScriptRunnerTest::answersDroppedOnceTheRunnerIsGone()
{
    // "started" tells the test that a run is under way, and "gate" holds that run until the test
    // lets it go on.
    auto started = std::make_shared<std::counting_semaphore<>>(0);
    auto gate = std::make_shared<std::counting_semaphore<>>(0);
    auto seen = std::make_shared<Seen>();
    auto runner = std::make_unique<ScriptRunner>([=](const QString &text) {
        {
            std::lock_guard lock(seen->mutex);
            seen->texts << text;
        }
        // Released after the text is recorded and the lock given up, so the test can rely on the
        // entry being there once it has acquired this.
        started->release();
        gate->acquire();
        return std::optional(ScriptResult{ScriptReply{{text}}, std::nullopt});
    });
    auto outcomes = std::make_shared<QList<Outcome>>();
    for (const QString &source : {u"in progress"_s, u"queued"_s, u"queued too"_s})
        runner->run(source).then(collect(outcomes));
    // Makes sure that the first run has left the queue. Otherwise the runner could go before any
    // run began, and all three would count as not started.
    QVERIFY(started->try_acquire_for(std::chrono::seconds(5)));

    runner.reset();
    // The two queued runs were answered inside the destructor, as no event loop has run since. The
    // gate is still closed, so this line is reached only if the destructor does not wait for the
    // run in progress.
    QCOMPARE(outcomes->size(), 2);
    // One run needs the gate. The two extra permits keep a queued run from hanging if it were
    // started after all; it would then show up in the recorded texts below.
    gate->release(3);
    QTRY_COMPARE(outcomes->size(), 3);
    QTest::qWait(100);
    QCOMPARE(outcomes->size(), 3);
    for (const Outcome &outcome : *outcomes) {
        QVERIFY(outcome.dropped);
        QVERIFY(!outcome.reply);
        QVERIFY(!outcome.error);
        QVERIFY(outcome.onGuiThread);
    }
    std::lock_guard lock(seen->mutex);
    // Only the first text reached the engine: the dropped runs were answered without being
    // executed.
    QCOMPARE(seen->texts, QStringList{u"with timeout of 5 seconds\nin progress\nend timeout"_s});
}

QTEST_GUILESS_MAIN(ScriptRunnerTest)
#include "tst_scriptrunner.moc"
