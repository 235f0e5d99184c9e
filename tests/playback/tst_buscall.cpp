#include "FakeSpotify.h"
#include "playback/BusCall.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

// Awaiting one call to the fake Spotify on the test's private session bus: each awaiting
// coroutine resumes exactly once, on the thread that made the call, with the answer or dropped.
class BusCallTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void resumesOnceWithTheAnswer();
    void resumesAtOnceWhenTheAnswerIsThere();
    void resumesWithTheTimeOutOfACallNobodyAnswers();
    void resumesDroppedWhenItsContextGoesFirst();

private:
    std::unique_ptr<FakeSpotify> m_spotify;
};

namespace {

constexpr int patience = 15'000; // ms; far above any wait a call should need

struct Resumed {
    QList<BusReply> replies;
    QList<bool> onGuiThread;
};

QDBusPendingCall getAll(int timeout = 5000)
{
    QDBusMessage message = QDBusMessage::createMethodCall(u"org.mpris.MediaPlayer2.spotify"_s,
        u"/org/mpris/MediaPlayer2"_s, u"org.freedesktop.DBus.Properties"_s, u"GetAll"_s);
    message << u"org.mpris.MediaPlayer2.Player"_s;
    return QDBusConnection::sessionBus().asyncCall(message, timeout);
}

QCoro::Task<> await(QDBusPendingCall call, QObject *context, std::shared_ptr<Resumed> resumed)
{
    BusCall answer(call, context);
    const BusReply reply = co_await answer;
    resumed->replies << reply;
    resumed->onGuiThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
}

} // namespace

void BusCallTest::cleanup()
{
    m_spotify.reset();
}

void BusCallTest::resumesOnceWithTheAnswer()
{
    m_spotify = std::make_unique<FakeSpotify>();
    QVERIFY(m_spotify->start());
    QObject context;
    auto resumed = std::make_shared<Resumed>();
    await(getAll(), &context, resumed);
    QVERIFY(resumed->replies.isEmpty()); // the answer comes through the event loop
    QTRY_COMPARE_WITH_TIMEOUT(resumed->replies.size(), 1, patience);
    QCOMPARE(resumed->replies.at(0).dropped, false);
    QCOMPARE(resumed->replies.at(0).message.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(resumed->onGuiThread, QList<bool>{true});
    QTest::qWait(100);
    QCOMPARE(resumed->replies.size(), 1);
}

void BusCallTest::resumesAtOnceWhenTheAnswerIsThere()
{
    m_spotify = std::make_unique<FakeSpotify>();
    QVERIFY(m_spotify->start());
    QDBusPendingCall call = getAll();
    call.waitForFinished();
    QObject context;
    auto resumed = std::make_shared<Resumed>();
    await(call, &context, resumed);
    QCOMPARE(resumed->replies.size(), 1);
    QCOMPARE(resumed->replies.at(0).message.type(), QDBusMessage::ReplyMessage);
}

void BusCallTest::resumesWithTheTimeOutOfACallNobodyAnswers()
{
    m_spotify = std::make_unique<FakeSpotify>();
    QVERIFY(m_spotify->start({{u"mode"_s, u"stall"_s}}));
    QObject context;
    auto resumed = std::make_shared<Resumed>();
    await(getAll(300), &context, resumed);
    QTRY_COMPARE_WITH_TIMEOUT(resumed->replies.size(), 1, patience);
    QCOMPARE(resumed->replies.at(0).dropped, false);
    QCOMPARE(resumed->replies.at(0).message.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(resumed->replies.at(0).message.errorName(), u"org.freedesktop.DBus.Error.NoReply"_s);
}

// The context goes while the call waits: the coroutine resumes dropped before the context's
// destructor returns, and the answer that comes later (the fake's end fails the call) finds nobody.
void BusCallTest::resumesDroppedWhenItsContextGoesFirst()
{
    m_spotify = std::make_unique<FakeSpotify>();
    QVERIFY(m_spotify->start({{u"mode"_s, u"stall"_s}}));
    auto context = std::make_unique<QObject>();
    auto resumed = std::make_shared<Resumed>();
    await(getAll(), context.get(), resumed);
    QTRY_COMPARE_WITH_TIMEOUT(m_spotify->statusQueries(), 1, patience);
    QVERIFY(resumed->replies.isEmpty());
    context.reset();
    QCOMPARE(resumed->replies.size(), 1);
    QCOMPARE(resumed->replies.at(0).dropped, true);
    QCOMPARE(resumed->replies.at(0).message.type(), QDBusMessage::InvalidMessage);

    m_spotify.reset();
    QTest::qWait(300);
    QCOMPARE(resumed->replies.size(), 1);
}

QTEST_GUILESS_MAIN(BusCallTest)
#include "tst_buscall.moc"
