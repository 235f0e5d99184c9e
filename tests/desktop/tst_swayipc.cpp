/*
 * Checks a client of sway's IPC socket from both ends: its framing functions on plain byte arrays,
 * and its commands and window moves over a real local socket. The socket tests start a scripted
 * server at a path in a temporary directory, let the client talk to it, then compare the client's
 * result and the raw requests the server recorded. Server and client share one thread, so neither
 * makes progress unless the test runs the event loop, through QCoro::waitFor, QTRY_COMPARE or
 * qWait. The server must be listening before the client first connects.
 */
#include "desktop/SwayIpc.h"

#include <QCoroTask>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The outcome column of run_data() travels through QTest's table, which stores its cells by
// meta-type.
Q_DECLARE_METATYPE(SwayIpc::Outcome)

namespace {

// A message as sway's socket carries it on this (little-endian) machine, spelt out byte by byte.
QByteArray frame(uint32_t type, const QByteArray &payload)
{
    // Six characters without the terminating null, so the length sits at offset 6, the type at 10
    // and the payload at 14.
    QByteArray bytes("i3-ipc");
    // Length first, then type, lowest byte first: a payload of 300 bytes (0x12c) gives 2c 01 00
    // 00.
    for (uint32_t value : {uint32_t(payload.size()), type})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((value >> shift) & 0xff));
    return bytes + payload;
}

// A real socket standing in for sway's: it reads each whole request, then writes the reply's
// pieces a little apart (so the client must gather them), and then hangs up or keeps the line.
class FakeSway : public QObject
{
public:
    // No pieces and no hang-up make a server that takes the request and stays silent, which is how
    // the timeout is tested.
    struct Script {
        QList<QByteArray> pieces;
        bool hangUp = false;
        std::chrono::milliseconds delay{0}; // before the first piece
    };

    explicit FakeSway(const QString &path)
    {
        // A socket file left at the path would make listen() fail.
        QLocalServer::removeServer(path);
        QVERIFY2(m_server.listen(path), qPrintable(m_server.errorString()));
        connect(&m_server, &QLocalServer::newConnection, this, &FakeSway::accept);
    }

    // How every request is answered.
    Script script;
    // The requests as received, whole.
    QList<QByteArray> requests;
    // Counted on accepting, before any byte is read, so a client that connects and sends nothing
    // still shows.
    int connections = 0;

private:
    void accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied.
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            socket->setParent(this);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QLocalSocket *socket)
    {
        // Kept per socket between calls, because a request may arrive over several readyRead
        // signals.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A whole request: the header's 14 bytes and the length it gives.
        if (buffer.size() < 14)
            return;
        uint32_t length = 0;
        // Without the cast to uchar, a byte of 0x80 or more could be sign-extended and set the
        // higher bits of the length.
        for (int i = 0; i < 4; ++i)
            length |= uint32_t(uchar(buffer[6 + i])) << (8 * i);
        if (buffer.size() < 14 + qsizetype(length))
            return;
        requests.append(buffer.left(14 + length));
        buffer.remove(0, 14 + length);
        answer(socket, script.delay, script.pieces, script.hangUp);
    }

    // Works through the pieces by calling itself from a timer, passing on a shorter list each
    // time. Four pieces without a delay go out at about 0, 20, 40 and 60 ms, and the hang-up, if
    // asked for, follows at 80. The socket is the timer's context, so a pending step is dropped if
    // the socket is destroyed.
    void answer(QLocalSocket *socket, std::chrono::milliseconds delay, QList<QByteArray> pieces, bool hangUp)
    {
        QTimer::singleShot(delay, socket, [this, socket, pieces, hangUp]() mutable {
            if (pieces.isEmpty()) {
                if (hangUp)
                    socket->disconnectFromServer();
                return;
            }
            socket->write(pieces.takeFirst());
            // Hands the piece to the system now, so that it does not wait to be joined with a
            // later one.
            socket->flush();
            answer(socket, 20ms, pieces, hangUp);
        });
    }

    QLocalServer m_server;
    QHash<QLocalSocket *, QByteArray> m_buffers;
};

// 18 bytes long, so its whole frame is 32; the cuts in the tables below count on that.
const QByteArray succeeded = R"([{"success":true}])";

} // namespace

class SwayIpcTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void run_data();
    void run();
    void nobodyListening();
    void movesSendOnlyTheLatestPlaceWhileOneIsUnderWay();
    void movesStopWhereNoSwayRuns();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// QTest calls this before every test function and every data row. The path stays the same
// throughout, and a FakeSway frees it when it goes out of scope.
void SwayIpcTest::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(u"sway-ipc.sock"_s);
}

// The expected bytes are hex literals rather than calls of frame(), so a mistake there cannot hide
// one in encode(). fromHex() skips the spaces.
void SwayIpcTest::encode_data()
{
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty payload") << 0u << QByteArray()
                                   << QByteArray::fromHex("69332d697063 00000000 00000000");
    QTest::newRow("a command") << 0u << QByteArray("exit")
                               << QByteArray::fromHex("69332d697063 04000000 00000000 65786974");
    QTest::newRow("length past one byte, another type")
        << 7u << QByteArray(300, 'x')
        << QByteArray::fromHex("69332d697063 2c010000 07000000") + QByteArray(300, 'x');
}

void SwayIpcTest::encode()
{
    QFETCH(uint32_t, type);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, bytes);
    QCOMPARE(SwayIpc::encode(type, payload), bytes);
}

// The last column is what decode() must leave in the buffer: everything, unless a message was
// complete, and then just what follows it.
void SwayIpcTest::decode_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<SwayIpc::Decoded>("decoded");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("left");

    const QByteArray reply = frame(0, succeeded);
    QTest::newRow("nothing yet") << QByteArray() << SwayIpc::Decoded::Incomplete << QByteArray()
                                 << QByteArray();
    QTest::newRow("half a header") << reply.left(9) << SwayIpc::Decoded::Incomplete << QByteArray()
                                   << reply.left(9);
    QTest::newRow("header without all of the payload")
        << reply.chopped(1) << SwayIpc::Decoded::Incomplete << QByteArray() << reply.chopped(1);
    // 35 bytes go in, the 32 of the first message are taken, and 3 stay for the next call.
    QTest::newRow("a reply and the start of the next")
        << reply + reply.left(3) << SwayIpc::Decoded::Complete << succeeded << reply.left(3);
    QTest::newRow("empty payload") << frame(0, {}) << SwayIpc::Decoded::Complete << QByteArray()
                                   << QByteArray();
    // Three bytes are far short of a header, yet they already differ from the magic, so the answer
    // must not be to wait for more.
    QTest::newRow("not i3-ipc, told from its first bytes")
        << QByteArray("HTT") << SwayIpc::Decoded::Malformed << QByteArray() << QByteArray("HTT");
    // The length reads as 4294967295; taken as Incomplete, it would keep the client gathering
    // bytes until its timeout.
    QTest::newRow("a length no reply has")
        << QByteArray::fromHex("69332d697063 ffffffff 00000000") << SwayIpc::Decoded::Malformed
        << QByteArray() << QByteArray::fromHex("69332d697063 ffffffff 00000000");
}

void SwayIpcTest::decode()
{
    QFETCH(QByteArray, buffer);
    QFETCH(SwayIpc::Decoded, decoded);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, left);
    SwayIpc::Message message;
    QCOMPARE(SwayIpc::decode(buffer, message), decoded);
    QCOMPARE(message.payload, payload);
    QCOMPARE(buffer, left);
}

void SwayIpcTest::run_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<SwayIpc::Outcome>("outcome");
    QTest::addColumn<QString>("error");

    using Outcome = SwayIpc::Outcome;
    const QByteArray reply = frame(0, succeeded);
    QTest::newRow("done") << QList{reply} << false << Outcome::Done << QString();
    QTest::newRow("done, then hung up") << QList{reply} << true << Outcome::Done << QString();
    // The cuts fall at bytes 4, 11 and 19: inside the magic, inside the type field and five bytes
    // into the payload.
    QTest::newRow("in pieces across the header and the payload")
        << QList{reply.left(4), reply.mid(4, 7), reply.mid(11, 8), reply.mid(19)} << false << Outcome::Done
        << QString();
    // One failure among several results refuses the whole command, and its text becomes the error.
    QTest::newRow("a command failed")
        << QList{frame(0, R"([{"success":true},{"success":false,"error":"No matching node."}])")} << false
        << Outcome::Refused << u"No matching node."_s;
    // With no error text to show, the raw payload takes its place.
    QTest::newRow("failed without a word") << QList{frame(0, R"([{"success":false}])")} << false
                                           << Outcome::Refused << u"[{\"success\":false}]"_s;
    QTest::newRow("a reply that is no command's")
        << QList{frame(0, "{}")} << false << Outcome::NoAnswer << u"sway's reply is not a command's: {}"_s;
    QTest::newRow("a reply of another type") << QList{frame(7, succeeded)} << false << Outcome::NoAnswer
                                             << u"sway answered with a message of type 7"_s;
    QTest::newRow("not i3-ipc") << QList{QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n")} << false
                                << Outcome::NoAnswer << u"the socket does not speak i3-ipc"_s;
    QTest::newRow("hung up half-way") << QList{reply.left(10)} << true << Outcome::NoAnswer
                                      << u"sway closed the connection without an answer"_s;
    QTest::newRow("hung up without a word") << QList<QByteArray>() << true << Outcome::NoAnswer
                                            << u"sway closed the connection without an answer"_s;
    QTest::newRow("no answer") << QList<QByteArray>() << false << Outcome::NoAnswer
                               << u"sway did not answer in time"_s;
    // The full header and two bytes of payload: a partial reply must not stop the timeout.
    QTest::newRow("half an answer") << QList{reply.left(16)} << false << Outcome::NoAnswer
                                    << u"sway did not answer in time"_s;
}

void SwayIpcTest::run()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, hangUp);
    QFETCH(SwayIpc::Outcome, outcome);
    QFETCH(QString, error);

    FakeSway sway(m_path);
    sway.script = {pieces, hangUp};
    SwayIpc ipc(m_path, 500ms);
    const QString command = SwayIpc::moveCommand(0x1e00007, QPoint(1046, 45));
    // 0x1e00007 is 31457287 in decimal, the form the command must use.
    QCOMPARE(command, u"[id=31457287] move absolute position 1046 px 45 px"_s);
    const SwayIpc::Result result = QCoro::waitFor(ipc.run(command));
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.error, error);
    // Exactly one request, whatever the outcome: a failed command is not sent again.
    QCOMPARE(sway.requests, QList{frame(0, command.toUtf8())});
}

void SwayIpcTest::nobodyListening()
{
    SwayIpc ipc(m_path, 500ms);
    const SwayIpc::Result result = QCoro::waitFor(ipc.run(u"nop"_s));
    QCOMPARE(result.outcome, SwayIpc::Outcome::Unreachable);
    QVERIFY(!result.error.isEmpty());
}

// The three calls run without returning to the event loop, and the reply is held back 200 ms. The
// first place is sent, the second is replaced by the third while waiting, and so two requests and
// two moved signals come out of three calls.
void SwayIpcTest::movesSendOnlyTheLatestPlaceWhileOneIsUnderWay()
{
    FakeSway sway(m_path);
    sway.script = {{frame(0, succeeded)}, false, 200ms};
    SwayIpc ipc(m_path, 2s);
    QSignalSpy moved(&ipc, &SwayIpc::moved);
    ipc.moveWindow(7, QPoint(535, 220));
    ipc.moveWindow(7, QPoint(1046, 45));
    ipc.moveWindow(7, QPoint(1046, 70));
    QTRY_COMPARE(moved.size(), 2);
    // The extra parentheses keep the macro from splitting its argument at the comma between the
    // list's elements.
    QCOMPARE(sway.requests,
        (QList{frame(0, "[id=7] move absolute position 535 px 220 px"),
            frame(0, "[id=7] move absolute position 1046 px 70 px")}));
    for (const QList<QVariant> &arguments : moved)
        QCOMPARE(arguments.at(0).value<SwayIpc::Result>().outcome, SwayIpc::Outcome::Done);
}

void SwayIpcTest::movesStopWhereNoSwayRuns()
{
    SwayIpc ipc(m_path, 500ms);
    QSignalSpy moved(&ipc, &SwayIpc::moved);
    ipc.moveWindow(7, QPoint(1046, 45));
    QTRY_COMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0).at(0).value<SwayIpc::Result>().outcome, SwayIpc::Outcome::Unreachable);
    // A socket that appears later is not sway's: the session had none when Quillo asked.
    FakeSway sway(m_path);
    ipc.moveWindow(7, QPoint(1046, 45));
    // That nothing happens cannot be polled for, so the event loop runs for a while to let a wrong
    // connection show itself.
    QTest::qWait(200);
    QCOMPARE(sway.connections, 0);
    // The second move is dropped silently, without another moved signal.
    QCOMPARE(moved.size(), 1);
}

// Supplies a QCoreApplication, whose event loop the sockets and timers need, without requiring a
// display.
QTEST_GUILESS_MAIN(SwayIpcTest)
#include "tst_swayipc.moc"
