/*
 * Checks that one cancel token ends both a sleep and a network request early. QCoro::waitFor runs
 * the event loop until the coroutine is done, which lets timers, the token and the local server
 * act meanwhile. A sleep gives true when it ran its full time and false when it was cancelled.
 */
#include "TlsServer.h"
#include "shared/Cancellation.h"
#include "shared/Network.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

class CancellationTest : public QObject
{
    Q_OBJECT

private slots:
    void sleepRunsItsTimeWhenLeftAlone();
    void cancellingWakesASleepAtOnce();
    void anAlreadyCancelledTokenDoesNotSleep();
    void cancellingAbortsAReply();
};

void CancellationTest::sleepRunsItsTimeWhenLeftAlone()
{
    const CancelToken token = makeCancelToken();
    QVERIFY(QCoro::waitFor(sleepFor(50ms, token)));
}

void CancellationTest::cancellingWakesASleepAtOnce()
{
    const CancelToken token = makeCancelToken();
    // This can fire only once waitFor below runs the event loop, so the sleep has already begun
    // when the token is cancelled.
    QTimer::singleShot(10ms, token.get(), [token] { token->cancel(); });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!QCoro::waitFor(sleepFor(60s, token)));
    QVERIFY(token->isCancelled());
    QVERIFY(clock.elapsed() < 30'000); // woken, not timed out
}

void CancellationTest::anAlreadyCancelledTokenDoesNotSleep()
{
    const CancelToken token = makeCancelToken();
    token->cancel();
    // Cancelling twice must do no harm.
    token->cancel();
    // No further cancel will come to wake this sleep, so it has to look at the token before
    // waiting.
    QVERIFY(!QCoro::waitFor(sleepFor(60s, token)));
}

void CancellationTest::cancellingAbortsAReply()
{
    TlsServer server;
    server.trustInThisProcess();
    server.setHandler([](const HttpRequest &) {
        HttpReply held;
        held.neverReply = true;
        return held;
    });
    const CancelToken token = makeCancelToken();
    QNetworkReply *reply = network().get(QNetworkRequest(server.baseUrl().resolved(QUrl(u"/slow"_s))));
    // Cancelling waits until the server has the request, so the abort meets one in flight, not one
    // still unsent.
    connect(&server, &TlsServer::requestReceived, token.get(), [token] { token->cancel(); });
    QCoro::waitFor(finished(reply, token));
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    reply->deleteLater();
}

QTEST_GUILESS_MAIN(CancellationTest)
#include "tst_cancellation.moc"
