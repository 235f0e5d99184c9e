/*
 * Attacks the sign-in listener through real loopback connections, and calls Callback::read,
 * readSearchResponse and readToken directly, with bytes made by randomBytes and mutate. Each test
 * owns a generator with a constant seed, so adding or removing one draw changes the inputs that
 * follow it in that test. The listener test keeps one sign-in waiting through all its junk and
 * then completes it with the genuine callback. Counters in each test require that different
 * outcomes really occurred, so input that has become too uniform fails the run.
 */
#include "Browser.h"
#include "SpotifyServices.h"
#include "websearch/Callback.h"
#include "websearch/Records.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"
#include "websearch/SignInRequest.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

// Random and mutated input for everything that reads outside bytes: the loopback listener,
// the request judge and the two reply readers. Nothing may crash, and the listener answers
// nothing but its two fixed replies. Seeds are fixed so that a failure can be replayed.
class FuzzTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listenerAnswersOnlyItsTwoReplies();
    void requestJudgeNeverAcceptsAnotherState();
    void replyReadersSurviveMutations();
};

namespace {

QByteArray randomBytes(QRandomGenerator &random, int size)
{
    // Left unfilled because the loop below writes each byte; bounded(256) yields 0 to 255, so NUL
    // and non-ASCII bytes occur too.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// One of: flip a byte, insert random bytes, delete a stretch, duplicate a stretch, cut the end.
QByteArray mutate(QRandomGenerator &random, QByteArray bytes, int rounds)
{
    // Pieces with a meaning in a request line, which single random bytes would rarely form, along
    // with a malformed escape, an escaped NUL and bytes that are not complete UTF-8.
    static const QByteArray tokens[] = {" ", "?", "&", "=", "%", "%zz", "%00", "/", "\r\n",
        "state=", "code=", "/callback", "\xff", "\xc3", "#"};
    for (int round = 0; round < rounds; ++round) {
        // An index of an existing byte, or 0 once an earlier round has emptied the array.
        const int at = bytes.isEmpty() ? 0 : random.bounded(int(bytes.size()));
        switch (random.bounded(6)) {
        case 0:
            if (!bytes.isEmpty())
                bytes[at] = char(random.bounded(256));
            break;
        case 1:
            bytes.insert(at, randomBytes(random, random.bounded(1, 8)));
            break;
        case 2:
            // A stretch of 1 to 7 bytes; remove stops at the end of the array, so running past it
            // is harmless.
            bytes.remove(at, random.bounded(1, 8));
            break;
        case 3:
            // Doubles a stretch in place: "abcd" with at 1 and length 2 becomes "abcbcd".
            bytes.insert(at, bytes.mid(at, random.bounded(1, 32)));
            break;
        case 4:
            // With at 0 this leaves nothing, so callers must expect an empty result.
            bytes.truncate(at);
            break;
        default:
            bytes.insert(at, tokens[random.bounded(int(std::size(tokens)))]);
            break;
        }
    }
    return bytes;
}

// Both replies are valid before mutation, so a change inside a string value can still read while a
// broken structure is refused.
const QByteArray searchReply = R"({"tracks":{"items":[{"id":"a","name":"n","uri":"spotify:track:a",)"
                               R"("artists":[{"name":"x"}],"album":{"images":[{"url":"https://i"}]}}]}})";
const QByteArray tokenReply
    = R"({"access_token":"a","token_type":"Bearer","expires_in":3600,"refresh_token":"r"})";

} // namespace

void FuzzTest::initTestCase()
{
    QCoreApplication::setOrganizationName(u"Quillo"_s);
    QCoreApplication::setApplicationName(u"Quillo"_s);
    SecretStore::remove();
}

void FuzzTest::listenerAnswersOnlyItsTwoReplies()
{
    SpotifyServices services;
    services.server().trustInThisProcess();
    Browser browser;
    Search search(services.baseUrl(), services.baseUrl());
    startSignIn(search, services, browser);
    // Kept for the last step, where the genuine callback has to carry this sign-in's own state.
    const QByteArray state = browser.state().toLatin1();
    QVERIFY(search.authorizing());

    QRandomGenerator random(20261213);
    // In turn: a well-formed state that belongs to no sign-in here, no state at all, another path,
    // and another method with a body.
    const QByteArray seeds[] = {
        "GET /callback?state=00000000-0000-4000-8000-000000000000&code=abc HTTP/1.1\r\nHost: "
        "127.0.0.1\r\n\r\n",
        "GET /callback?code=abc HTTP/1.1\r\n\r\n",
        "GET /favicon.ico HTTP/1.1\r\n\r\n",
        "POST /callback HTTP/1.0\r\nContent-Length: 5\r\n\r\nhello",
    };
    int replies = 0, silent = 0;
    for (int i = 0; i < 300; ++i) {
        QByteArray request;
        // Over 300 rounds this gives 60 purely random requests, 180 mutated seeds and 60 oversized
        // ones.
        switch (i % 5) {
        case 0:
            request = randomBytes(random, random.bounded(1, 600));
            break;
        case 1:
        case 2:
        case 3:
            request = mutate(random, seeds[random.bounded(int(std::size(seeds)))], random.bounded(1, 6));
            break;
        default:
            // Huge ones, far past the one chunk that is read.
            request = seeds[0] + QByteArray(random.bounded(16'000, 300'000), 'A');
            break;
        }
        // Mutation can cut a request down to nothing. This loop sends at least one byte; silent
        // connections have their own loop below.
        if (request.isEmpty())
            request = "x";
        const Browser::Answer answer = Browser::send(request);
        QVERIFY(answer.connected);
        QVERIFY(answer.closed);
        // Closing without a reply is allowed, but it is counted apart so that both outcomes can be
        // required afterwards.
        if (answer.bytes.isEmpty()) {
            ++silent;
            continue;
        }
        // No mutation can make this sign-in's state, so only the 400 reply may come back.
        QVERIFY2(answer.bytes == bad, "a reply that is not the fixed 400 reply");
        ++replies;
    }
    QVERIFY(replies > 0 && silent > 0);

    // Connections that send part of a request, or nothing, and hang up.
    for (int i = 0; i < 20; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), 43821);
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
        // Odd rounds send the first 1 to 19 bytes of this 20-byte text, so round 5 sends "GET /";
        // even rounds send nothing.
        if (i % 2)
            socket.write(QByteArray("GET /callback?state=").left(i));
        // waitForBytesWritten returns false when there is nothing to write, so its result counts
        // only in odd rounds.
        QVERIFY(socket.waitForBytesWritten(1000) || i % 2 == 0);
        socket.abort();
    }

    // The sign-in survived all of it.
    QVERIFY(search.authorizing());
    QCOMPARE(Browser::get("/callback?state=" + state + "&code=" + services.code.toLatin1()).bytes, ok);
    // The reply to the browser does not wait for this test to see the connection, so the check
    // runs the event loop until it is made.
    QTRY_VERIFY(search.connected());
    QCOMPARE(services.refusals(), QStringList());
    search.disconnect();
}

void FuzzTest::requestJudgeNeverAcceptsAnotherState()
{
    QRandomGenerator random(7);
    const QString state = u"6F9619FF-8B86-4011-B42D-00C04FC964FF"_s;
    const QByteArray valid = "GET /callback?state=" + state.toLatin1() + "&code=c HTTP/1.1\r\n\r\n";
    int kinds[3] = {};
    for (int i = 0; i < 20'000; ++i) {
        // Every fourth chunk is random and may be empty; the others are the valid request after
        // one to three mutations.
        const QByteArray chunk = i % 4 == 0 ? randomBytes(random, random.bounded(0, 200))
                                            : mutate(random, valid, random.bounded(1, 4));
        const Callback callback = Callback::read(chunk, state);
        // The kind is used as an index, so the enum's values must stay within 0 to 2 or the array
        // must grow.
        ++kinds[callback.kind];
        // Accepted only when the request really carries the state, escapes decoded.
        if (callback.kind == Callback::Valid)
            QVERIFY(QUrl::fromPercentEncoding(chunk).contains(u"state="_s + state));
    }
    // Valid stays reachable because a mutation may touch only the code or what follows it.
    QVERIFY(kinds[Callback::Unusable] > 0 && kinds[Callback::Invalid] > 0 && kinds[Callback::Valid] > 0);
}

void FuzzTest::replyReadersSurviveMutations()
{
    QRandomGenerator random(11);
    int read = 0, refused = 0;
    for (int i = 0; i < 20'000; ++i) {
        const QByteArray search = mutate(random, searchReply, random.bounded(1, 4));
        const QByteArray token = mutate(random, tokenReply, random.bounded(1, 4));
        const auto songs = readSearchResponse(search);
        const auto grant = readToken(token);
        // Each round adds two outcomes, and the counts are shared by both readers.
        for (const bool ok :
            {std::holds_alternative<SearchResponse>(songs), std::holds_alternative<Token>(grant)})
            ++(ok ? read : refused);
        if (const auto *problem = std::get_if<Problem>(&songs))
            QVERIFY(!problem->description.isEmpty());
    }
    QVERIFY(read > 0 && refused > 0);
}

QTEST_MAIN(FuzzTest)
#include "tst_fuzz.moc"
