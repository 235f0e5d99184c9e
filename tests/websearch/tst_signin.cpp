/*
 * Drives Account through whole sign-ins and checks what a Search built on it shows as its message.
 * init() makes a fresh fixture and browser and empties the stored secret and the settings; a test
 * then calls makeSearch(), start() and mostly Browser::get(), which plays the redirect back to the
 * listener. From there the code goes to the token endpoint, and the outcome shows in the keyring
 * and the message. Later outcomes are awaited with the QTRY macros, while qWait() gives something
 * that must not happen the time to happen.
 */
#include "Browser.h"
#include "Keyring.h"
#include "SpotifyServices.h"
#include "websearch/Account.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

// The browser sign-in end to end: the real listener on 127.0.0.1:43821, a test browser that
// catches the authorize page and sends real requests, the TLS fixture as the token endpoint,
// and the session's keyring.
class SignInTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void signsInThroughTheBrowser();
    void refusedAccessEndsTheSignIn();
    void invalidClientIDChangesOnlyTheMessage_data();
    void invalidClientIDChangesOnlyTheMessage();
    void theLineShowsWhatWasSaidLast();
    void takenPortFailsAndStaysFailed();
    void signInTimesOut();
    void newConnectReplacesTheSignIn();
    void disconnectStopsTheSignIn();
    void listenerIsOnlyOnTheLoopbackAddress();
    void unusedConnectionsAreClosedInTime();
    void secondValidRequestDoesNotSpendTheCodeAgain();
    void rejectedExchangeShowsItsMessage();
    void exchangeFinishingAfterDisconnectIsDropped();
    void restoreOvertakenBySignInIsDropped();

private:
    // An account against the fixture, and the search whose line shows what it says; both stay
    // until the test ends.
    Search *makeSearch(std::chrono::milliseconds timeout = 180s)
    {
        // The search is given a bare pointer to the account, so the account is made first. Call
        // this once per test: a second call would destroy the first account while the search made
        // for it still exists.
        m_account = std::make_unique<Account>(m_services->baseUrl(), timeout);
        m_search = std::make_unique<Search>(m_account.get(), m_services->baseUrl());
        m_account->setClientID(m_services->clientID);
        return m_search.get();
    }
    // Starts a sign-in and hands the fixture the challenge the browser was sent.
    void start()
    {
        // connect() has to come first, because the challenge is read from the page it opens. The
        // fixture needs it to check the verifier that arrives with the token request.
        m_account->connect();
        m_services->challenge = m_browser->item(u"code_challenge"_s);
    }

    // Members are destroyed in reverse order, so the search goes before the account it points to.
    // cleanup() keeps the same order.
    std::unique_ptr<SpotifyServices> m_services;
    std::unique_ptr<Browser> m_browser;
    std::unique_ptr<Account> m_account;
    std::unique_ptr<Search> m_search;
};

// QSettings() without arguments finds its storage by these two names, so they must be set before
// the first init() clears it.
void SignInTest::initTestCase()
{
    QCoreApplication::setOrganizationName(u"Quillo"_s);
    QCoreApplication::setApplicationName(u"Quillo"_s);
}

// Runs before each test and each data row. A new fixture starts its request count afresh, and a
// secret or client ID left by an earlier test cannot influence the next one.
void SignInTest::init()
{
    m_services = std::make_unique<SpotifyServices>();
    m_services->server().trustInThisProcess();
    m_browser = std::make_unique<Browser>();
    SecretStore::remove();
    QSettings().clear();
}

// Qt Test calls this after a failed test too, so an attempt that was cut short still gives up its
// listener here.
void SignInTest::cleanup()
{
    m_search.reset();
    m_account.reset();
    m_browser.reset();
    // Every test leaves the port free for the next.
    QTRY_VERIFY(!Browser::listening());
}

void SignInTest::signsInThroughTheBrowser()
{
    auto search = makeSearch();
    // Replaces the ID set by makeSearch() with the same one in white space, as pasted text often
    // has. Both the account and the settings must end up with the bare 32 digits.
    m_account->setClientID(u"  "_s + m_services->clientID + u"\n"_s);
    QSignalSpy authorizing(m_account.get(), &Account::authorizingChanged);
    start();
    QCOMPARE(m_account->clientID(), m_services->clientID);
    QCOMPARE(QSettings().value(u"clientID"_s).toString(), m_services->clientID);
    QVERIFY(m_account->authorizing());
    QCOMPARE(search->message(), u"Finish connecting in your browser."_s);

    QCOMPARE(m_browser->opened.size(), 1);
    const QUrl page = m_browser->opened.first();
    QCOMPARE(page.scheme(), u"https"_s);
    QCOMPARE(page.port(), m_services->baseUrl().port());
    QCOMPARE(page.path(), u"/authorize"_s);
    // Counting the items catches an extra parameter, which the single comparisons below would
    // miss.
    QCOMPARE(QUrlQuery(page).queryItems().size(), 6);
    QCOMPARE(m_browser->item(u"response_type"_s), u"code"_s);
    QCOMPARE(m_browser->item(u"client_id"_s), m_services->clientID);
    QCOMPARE(m_browser->item(u"redirect_uri"_s), u"http://127.0.0.1:43821/callback"_s);
    QCOMPARE(m_browser->item(u"code_challenge_method"_s), u"S256"_s);
    QCOMPARE(m_browser->item(u"code_challenge"_s).size(), 43);
    const QString state = m_browser->state();
    QCOMPARE(state.size(), 36);

    // The browser asks for an icon: no reply, and the sign-in goes on.
    const Browser::Answer icon = Browser::get("/favicon.ico");
    // Connected and closed without a byte: the listener took the request and hung up, which
    // differs from a port nobody listens on.
    QVERIFY(icon.connected && icon.closed);
    QCOMPARE(icon.bytes, QByteArray());
    // A trailing slash is another path.
    QCOMPARE(Browser::get("/callback/?state=" + state.toLatin1() + "&code=x").bytes, QByteArray());
    // Missing and wrong states get the 400 reply.
    QCOMPARE(Browser::get("/callback?code=" + m_services->code.toLatin1()).bytes, bad);
    // The state is made of upper-case hex digits, so the lower-case copy shows that the comparison
    // heeds case.
    QCOMPARE(Browser::get("/callback?state=" + state.toLower().toLatin1() + "&code=x").bytes, bad);
    QVERIFY(m_account->authorizing());
    // None of the four requests so far may have led to an exchange, or the real code would be
    // spent before its turn.
    QCOMPARE(m_services->tokenRequests(), 0);

    const Browser::Answer done
        = Browser::get("/callback?state=" + state.toLatin1() + "&code=" + m_services->code.toLatin1());
    QVERIFY(done.closed);
    QCOMPARE(done.bytes, ok);
    // The sign-in is over as soon as the redirect is answered, but the exchange is still on its
    // way, so connected() is awaited instead of checked at once.
    QVERIFY(!m_account->authorizing());
    QTRY_VERIFY(m_account->connected());
    QTRY_COMPARE(search->message(), u"Connected. Search for a song below."_s);
    QCOMPARE(m_services->refusals(), QStringList()); // code, verifier against challenge, redirect, client ID
    QCOMPARE(m_services->lastGrant(), u"authorization_code"_s);
    QCOMPARE(Keyring::connectionItems(), 1);
    QVERIFY(QString::fromStdString(SecretStore::read().secret) == m_services->refreshToken);
    // Once on with connect() and once off with the redirect. The refused requests in between must
    // not signal a change.
    QCOMPARE(authorizing.count(), 2);
    QVERIFY(!Browser::listening());

    // The new connection searches at once with the access token of the exchange.
    QCoro::waitFor(search->search(u"song"_s, makeCancelToken()));
    // Still the one request of the exchange; a search that renewed first would make it 2.
    QCOMPARE(m_services->tokenRequests(), 1);
    QCOMPARE(search->songs()->songs().size(), 1);
}

// An error parameter with the right state is a valid callback, so the browser gets the ok page
// although no connection follows.
void SignInTest::refusedAccessEndsTheSignIn()
{
    auto search = makeSearch();
    start();
    const Browser::Answer answer
        = Browser::get("/callback?error=access_denied&state=" + m_browser->state().toLatin1());
    QCOMPARE(answer.bytes, ok);
    QVERIFY(!m_account->authorizing());
    QCOMPARE(search->message(), u"Connection cancelled. You can try again."_s);
    QVERIFY(!m_account->connected());
    // An exchange started by mistake would need a moment to reach the fixture; without the wait
    // the count could be 0 too early.
    QTest::qWait(200);
    QCOMPARE(m_services->tokenRequests(), 0);
}

void SignInTest::invalidClientIDChangesOnlyTheMessage_data()
{
    QTest::addColumn<QString>("clientID");
    QTest::newRow("empty") << QString();
    QTest::newRow("31 digits") << u"0123456789abcdef0123456789abcde"_s;
    QTest::newRow("33 digits") << u"0123456789abcdef0123456789abcdef0"_s;
    QTest::newRow("a g") << u"g123456789abcdef0123456789abcdef"_s;
}

// Starts from a restored connection to show that a failed connect() leaves it alone: the keyring
// item stays, no page opens and no port is taken.
void SignInTest::invalidClientIDChangesOnlyTheMessage()
{
    QFETCH(QString, clientID);
    QVERIFY(SecretStore::add("refresh-1"));
    auto search = makeSearch();
    m_account->restoreConnection();
    QTRY_VERIFY(m_account->connected());
    m_account->setClientID(clientID);
    m_account->connect();
    QCOMPARE(search->message(), u"Paste the Client ID from your Spotify developer app."_s);
    QVERIFY(m_account->connected());
    QVERIFY(!m_account->authorizing());
    // The text is kept as it was set even though it is unusable, while no ID is left in the
    // settings.
    QCOMPARE(m_account->clientID(), clientID);
    QVERIFY(!QSettings().contains(u"clientID"_s));
    QCOMPARE(Keyring::connectionItems(), 1);
    QVERIFY(m_browser->opened.isEmpty());
    QVERIFY(!Browser::listening());
}

// The account and the search share the line under the field: a search takes it from what the
// account said, and the account's next word takes it back, even when it is the same as before.
void SignInTest::theLineShowsWhatWasSaidLast()
{
    // The order of steps matters. The first search fetches an access token with the good ID, so
    // the later searches still work after the ID has been spoiled, and the token requests stay at
    // 1 to the end.
    const QString paste = u"Paste the Client ID from your Spotify developer app."_s;
    QVERIFY(SecretStore::add("refresh-1"));
    auto search = makeSearch();
    m_account->restoreConnection();
    QTRY_VERIFY(m_account->connected());
    QCoro::waitFor(search->search(u"song"_s, makeCancelToken())); // renews while the ID is good
    m_account->setClientID(u"not a client ID"_s);
    m_account->connect();
    QCOMPARE(search->message(), paste);

    QCoro::waitFor(search->search(u"found"_s, makeCancelToken()));
    QCOMPARE(search->songs()->count(), 1);
    QCOMPARE(search->message(), QString());
    // Same ID and same message as before. If the account reported only changed texts, the line
    // would stay empty here.
    m_account->connect();
    QCOMPARE(search->message(), paste);

    m_services->searchBody = R"({"tracks":{"items":[]}})";
    QCoro::waitFor(search->search(u"nothing"_s, makeCancelToken()));
    QCOMPARE(search->message(), u"No songs found. Try another title or artist."_s);
    QCOMPARE(m_services->tokenRequests(), 1);
}

void SignInTest::takenPortFailsAndStaysFailed()
{
    // Takes the port before the account can. connect() is then called directly, because start()
    // reads the challenge from a page that is not opened in this case.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress(QHostAddress::LocalHost), 43821));
    auto search = makeSearch(300ms);
    m_account->connect();
    QCOMPARE(search->message(), u"Could not start sign-in. Port 43821 may be in use. Try again."_s);
    QVERIFY(!m_account->authorizing());
    QVERIFY(m_browser->opened.isEmpty());
    // No time-out replaces the message later.
    QTest::qWait(800);
    QCOMPARE(search->message(), u"Could not start sign-in. Port 43821 may be in use. Try again."_s);
    other.close();
    // Once the port is free, the next attempt works.
    start();
    QVERIFY(m_account->authorizing());
    m_account->disconnect();
}

void SignInTest::signInTimesOut()
{
    auto search = makeSearch(400ms);
    start();
    QVERIFY(m_account->authorizing());
    QTRY_COMPARE(search->message(), u"Sign-in timed out. Try connecting again."_s);
    QVERIFY(!m_account->authorizing());
    QVERIFY(!Browser::listening());
}

void SignInTest::newConnectReplacesTheSignIn()
{
    // The time-out is short enough for the wait of 1500 ms below to outlast both attempts, yet
    // leaves time for the two requests.
    auto search = makeSearch(1s);
    start();
    const QString first = m_browser->state();
    const QString firstChallenge = m_browser->item(u"code_challenge"_s);
    // The second start() also gives the fixture the new challenge; with the first one, the
    // exchange at the end would be refused.
    start();
    QCOMPARE(m_browser->opened.size(), 2);
    QVERIFY(m_browser->state() != first);
    QVERIFY(m_browser->item(u"code_challenge"_s) != firstChallenge);

    // The first attempt's redirect is refused by the second attempt's listener.
    QCOMPARE(Browser::get("/callback?state=" + first.toLatin1() + "&code=x").bytes, bad);
    QCOMPARE(Browser::get(
                 "/callback?state=" + m_browser->state().toLatin1() + "&code=" + m_services->code.toLatin1())
                 .bytes,
        ok);
    QTRY_COMPARE(search->message(), u"Connected. Search for a song below."_s);
    // Neither attempt's time-out is left to overwrite the outcome.
    QTest::qWait(1500);
    QCOMPARE(search->message(), u"Connected. Search for a song below."_s);
    QVERIFY(m_account->connected());
    QCOMPARE(m_services->refusals(), QStringList());
}

void SignInTest::disconnectStopsTheSignIn()
{
    // The later wait of 800 ms exceeds these 500 ms, so a time-out that survived disconnect()
    // would put its message on the line.
    auto search = makeSearch(500ms);
    start();
    m_account->disconnect();
    QVERIFY(!m_account->authorizing());
    QCOMPARE(search->message(), QString());
    QTRY_VERIFY(!Browser::listening());
    QTest::qWait(800);
    QCOMPARE(search->message(), QString()); // the time-out was cancelled too
}

void SignInTest::listenerIsOnlyOnTheLoopbackAddress()
{
    makeSearch();
    start();
    QVERIFY(Browser::listening());
    const Browser::Answer elsewhere
        = Browser::send("GET /callback HTTP/1.1\r\n\r\n", QHostAddress(u"127.0.0.2"_s));
    QVERIFY(!elsewhere.connected);
    m_account->disconnect();
}

void SignInTest::unusedConnectionsAreClosedInTime()
{
    // The spare connection is closed only after a while, so the time-out is kept short enough for
    // QTRY_COMPARE, which gives up after 5 seconds by default.
    auto search = makeSearch(600ms);
    start();
    // A browser opens a spare connection ahead and never sends on it.
    QTcpSocket spare;
    spare.connectToHost(QHostAddress(QHostAddress::LocalHost), 43821);
    QTRY_COMPARE(spare.state(), QAbstractSocket::ConnectedState);
    // The client can be connected before the listener has accepted; the pause lets it take the
    // connection while the sign-in is still running.
    QTest::qWait(100);
    QCOMPARE(
        Browser::get("/callback?state=" + m_browser->state().toLatin1() + "&error=access_denied").bytes, ok);
    QVERIFY(!m_account->authorizing());
    // Left open for a request still to come, but not for ever.
    QCOMPARE(spare.state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(spare.state(), QAbstractSocket::UnconnectedState);
    // Closed without a reply, since no request was sent on it.
    QCOMPARE(spare.readAll(), QByteArray());
    QCOMPARE(search->message(), u"Connection cancelled. You can try again."_s);
}

void SignInTest::secondValidRequestDoesNotSpendTheCodeAgain()
{
    auto search = makeSearch();
    start();
    const QByteArray request = "GET /callback?state=" + m_browser->state().toLatin1()
        + "&code=" + m_services->code.toLatin1() + " HTTP/1.1\r\n\r\n";
    // Two tabs: both connections are open before either sends.
    QTcpSocket first, second;
    first.connectToHost(QHostAddress(QHostAddress::LocalHost), 43821);
    second.connectToHost(QHostAddress(QHostAddress::LocalHost), 43821);
    QTRY_VERIFY(first.state() == QAbstractSocket::ConnectedState
        && second.state() == QAbstractSocket::ConnectedState);
    QTest::qWait(100); // let the listener accept both
    first.write(request);
    // The server closes after its reply, so a closed socket means the whole reply has arrived. The
    // bytes stay readable afterwards. Waiting here also fixes the order: the second request is
    // sent only when the first has been answered.
    QTRY_COMPARE(first.state(), QAbstractSocket::UnconnectedState);
    second.write(request);
    QTRY_COMPARE(second.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(first.readAll(), ok);
    // The second tab sees the same page as the first, but the single token request below shows
    // that its code went no further.
    QCOMPARE(second.readAll(), ok);
    QTRY_COMPARE(search->message(), u"Connected. Search for a song below."_s);
    QTest::qWait(300);
    QCOMPARE(m_services->tokenRequests(), 1);
    QCOMPARE(search->message(), u"Connected. Search for a song below."_s);
}

void SignInTest::rejectedExchangeShowsItsMessage()
{
    // Set before the sign-in, so the fixture refuses the exchange. The browser still gets the ok
    // page, because the callback is answered without regard to how the exchange ends.
    m_services->tokenStatus = 400;
    auto search = makeSearch();
    start();
    QCOMPARE(Browser::get("/callback?state=" + m_browser->state().toLatin1() + "&code=x").bytes, ok);
    QTRY_COMPARE(search->message(), u"Spotify could not connect. Check your Client ID and reconnect."_s);
    QVERIFY(!m_account->connected());
    QVERIFY(!m_account->authorizing());
    QCOMPARE(Keyring::connectionItems(), 0);
}

void SignInTest::exchangeFinishingAfterDisconnectIsDropped()
{
    // The delay opens a gap between the token request and its reply in which disconnect() can
    // fall.
    m_services->tokenDelayMs = 400;
    auto search = makeSearch();
    start();
    QCOMPARE(Browser::get(
                 "/callback?state=" + m_browser->state().toLatin1() + "&code=" + m_services->code.toLatin1())
                 .bytes,
        ok);
    // Without this wait disconnect() could come before the request was sent, and the late reply
    // would not be tested at all.
    QTRY_COMPARE(m_services->tokenRequests(), 1);
    m_account->disconnect();
    // 800 ms is twice the delay, so the reply is in by now and must have changed neither the state
    // nor the message.
    QTest::qWait(800);
    QVERIFY(!m_account->connected());
    QCOMPARE(search->message(), QString());
    QTRY_COMPARE(Keyring::connectionItems(), 0);
}

void SignInTest::restoreOvertakenBySignInIsDropped()
{
    QVERIFY(SecretStore::add("refresh-1"));
    auto search = makeSearch();
    m_account->restoreConnection();
    // Follows without a pause, so the sign-in begins before the restored secret has been taken
    // over; elsewhere the tests have to wait for connected() after restoreConnection(). The 400 ms
    // below give the late result time to do harm if it were not dropped.
    start();
    QTest::qWait(400);
    QVERIFY(!m_account->connected());
    QVERIFY(m_account->authorizing());
    QCOMPARE(search->message(), u"Finish connecting in your browser."_s);
    m_account->disconnect();
}

QTEST_MAIN(SignInTest)
#include "tst_signin.moc"
