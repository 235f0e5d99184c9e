/*
 * Runs the search with a real account against a local TLS fixture and checks the requests that go
 * out as well as the songs, message and flags a view would show. Most tests call restored(), which
 * yields a connected account without an access token, so the first search has to renew before it
 * can ask for songs. A warm-up search gets that renewal out of the way where a test is about the
 * search request alone. Fixture fields then shape the following replies. Tests that must act in
 * the middle of a call start it as a coroutine and poll for its end.
 */
#include "SpotifyServices.h"
#include "websearch/Account.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"
#include "websearch/ServiceAnswer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

// QTest::addColumn and QFETCH pass values through Qt's metatype system, so a type of the program's
// own has to be declared to it, outside any namespace.
Q_DECLARE_METATYPE(GarbageReply)

// The track search against the TLS fixture: renewal first when the access token has expired,
// the request as the Web API expects it, one request per burst, and only the latest call publishing.
class TrackSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void restoredConnectionRenewsBeforeItSearches();
    void blankQueryEndsAtOnce();
    void withoutAConnectionNothingIsSent();
    void burstCancelledAsTheViewDoesSendsOneRequest();
    void overtakenCallPublishesNothing_data();
    void overtakenCallPublishesNothing();
    void statusMessages_data();
    void statusMessages();
    void nullItemsAreSkipped();
    void garbageReplies_data();
    void garbageReplies();
    void turnedDownAccessTokenIsRenewedOnce();
    void refusedRenewals_data();
    void refusedRenewals();
    void quotaSaysWhenSearchIsBack();
    void queryReachesTheServiceAsTyped_data();
    void queryReachesTheServiceAsTyped();
    void disconnectWhileACallWaits_data();
    void disconnectWhileACallWaits();
    void cancelledCallIsSilentButEndsLoading();
    void rejectedRenewalKeepsTheConnection();
    void transportErrorShowsItsDescription();
    void replyBrokenOffMidBodyShowsTheTransportError_data();
    void replyBrokenOffMidBodyShowsTheTransportError();
    void tricklingReplyEndsAtTheDeadline_data();
    void tricklingReplyEndsAtTheDeadline();
    void renewalOutlivesTheKeystrokeThatOvertakesIt();
    void overlappingSearchesShareOneRenewal();
    void refusedRenewalReachesTheKeystrokeThatOvertookIt();
    void disconnectStopsTheRenewal();
    void rateLimitHoldsSearchesUntilRetryAfter_data();
    void rateLimitHoldsSearchesUntilRetryAfter();
    void clockJumpEndsThePauseAndRenewsOnce_data();
    void clockJumpEndsThePauseAndRenewsOnce();
    void resultsCanBeListedByViews();
    void operationsCanBeCalledFromViews();

private:
    // An account restored from the keyring, as at launch (connected, with no access token yet),
    // and the search over it; both stay until the test ends.
    Search *restored();
    // Runs one search to its end, uncancelled.
    static void searchFor(Search &search, const QString &text)
    {
        QCoro::waitFor(search.search(text, makeCancelToken()));
    }

    // Members are destroyed in reverse order, so the search goes before the account it points to,
    // and both go before the fixture.
    std::unique_ptr<SpotifyServices> m_services;
    std::unique_ptr<Account> m_account;
    std::unique_ptr<Search> m_search;
};

void TrackSearchTest::initTestCase()
{
    QCoreApplication::setOrganizationName(u"Quillo"_s);
    QCoreApplication::setApplicationName(u"Quillo"_s);
}

void TrackSearchTest::init()
{
    m_services = std::make_unique<SpotifyServices>();
    m_services->server().trustInThisProcess();
    // The fixture has to expect the very token that is put in the keyring below, or the first
    // renewal of a restored account would be refused.
    m_services->refreshToken = u"refresh-1"_s;
    SecretStore::remove();
    QVERIFY(SecretStore::add("refresh-1"));
}

void TrackSearchTest::cleanup()
{
    // The search holds a plain pointer to the account, so it has to go first. Both are gone before
    // the next init() replaces the fixture they talk to.
    m_search.reset();
    m_account.reset();
}

Search *TrackSearchTest::restored()
{
    m_account = std::make_unique<Account>(m_services->baseUrl());
    m_search = std::make_unique<Search>(m_account.get(), m_services->baseUrl());
    m_account->setClientID(m_services->clientID);
    // The connection may come up only after this call returns, hence the wait of up to 5 s.
    m_account->restoreConnection();
    // QVERIFY returns without a value and so cannot stand in a function that returns a pointer.
    // Going on unconnected would make the later checks misleading, so the program stops here.
    if (!QTest::qWaitFor([&] { return m_account->connected(); }, 5000))
        qFatal("the stored connection was not restored");
    return m_search.get();
}

void TrackSearchTest::restoredConnectionRenewsBeforeItSearches()
{
    auto search = restored();
    QSignalSpy loading(search, &Search::loadingChanged);
    QList<QByteArray> order;
    // The paths are noted as they arrive, because separate counters could not show that the
    // renewal came before the search.
    connect(&m_services->server(), &TlsServer::requestReceived, this,
        [&](const HttpRequest &request) { order.append(request.path); });

    searchFor(*search, u"  hello \n"_s);
    QCOMPARE(order, (QList<QByteArray>{"/api/token", "/v1/search"}));
    QCOMPARE(m_services->lastGrant(), u"refresh_token"_s);
    QCOMPARE(m_services->refusals(), QStringList()); // also: the search carried the new access token
    QCOMPARE(m_services->queries(), QStringList{u"hello"_s});
    QCOMPARE(search->songs()->songs().size(), 1);
    // The fixture's song has the query as its id, so the id tells which query the shown result
    // belongs to.
    QCOMPARE(search->songs()->songs().first().id, u"hello"_s);
    QCOMPARE(search->message(), QString());
    QVERIFY(!search->loading());
    QCOMPARE(loading.count(), 2); // on, then off
    QVERIFY(m_account->connected());

    // The access token is fresh now: the next search goes straight to the Web API.
    searchFor(*search, u"again"_s);
    // Two searches in all, but still the one renewal from before.
    QCOMPARE(m_services->tokenRequests(), 1);
    QCOMPARE(m_services->searchRequests(), 2);
}

void TrackSearchTest::blankQueryEndsAtOnce()
{
    auto search = restored();
    searchFor(*search, u"song"_s);
    QCOMPARE(search->songs()->songs().size(), 1);
    // The warm-up's requests are dropped from the record, so that the zero below speaks for the
    // blank query alone.
    m_services->server().clearRequests();

    // Trimmed, this text is empty. The song from the search before must still disappear, without
    // anything being sent.
    searchFor(*search, u" \t\n\r "_s);
    QVERIFY(search->songs()->songs().isEmpty());
    QCOMPARE(search->message(), QString());
    QVERIFY(!search->loading());
    QCOMPARE(m_services->server().requestCount(), 0);
}

void TrackSearchTest::withoutAConnectionNothingIsSent()
{
    SecretStore::remove();
    Account account(m_services->baseUrl());
    Search search(&account, m_services->baseUrl());
    QSignalSpy loading(&search, &Search::loadingChanged);
    searchFor(search, u"song"_s);
    QVERIFY(search.songs()->songs().isEmpty());
    QCOMPARE(search.message(), QString());
    QCOMPARE(loading.count(), 0);
    // 400 ms is longer than the 0.3 s a search waits before it sends, so a request that was merely
    // delayed would have shown by now.
    QTest::qWait(400);
    QCOMPARE(m_services->server().requestCount(), 0);
}

void TrackSearchTest::burstCancelledAsTheViewDoesSendsOneRequest()
{
    auto search = restored();
    const QStringList keystrokes{u"b"_s, u"be"_s, u"bea"_s, u"beat"_s, u"beatl"_s};
    for (const QString &text : keystrokes) {
        search->search(text); // cancels the call before, as the view cancels its task
        QVERIFY(search->loading());
        // A key every 60 ms stays well below the 0.3 s wait, and each call starts that wait anew.
        // The five calls reach over 300 ms together, so a wait counted from the first key would
        // send too early.
        QTest::qWait(60);
    }
    QTRY_VERIFY(!search->loading());
    QCOMPARE(m_services->searchRequests(), 1);
    QCOMPARE(m_services->tokenRequests(), 1);
    QCOMPARE(m_services->queries(), QStringList{u"beatl"_s});
    QCOMPARE(search->songs()->songs().size(), 1);
    QCOMPARE(search->songs()->songs().first().id, u"beatl"_s);
}

void TrackSearchTest::overtakenCallPublishesNothing_data()
{
    QTest::addColumn<QString>("slow");
    // The named query is the one the fixture answers 800 ms late. Slowing "first" lets its reply
    // come in after the second's; slowing "second" keeps the replies in the order of the calls.
    QTest::newRow("older reply arrives last") << u"first"_s;
    QTest::newRow("older reply arrives first") << u"second"_s;
}

void TrackSearchTest::overtakenCallPublishesNothing()
{
    QFETCH(QString, slow);
    auto search = restored();
    searchFor(*search, u"warm up"_s); // renews, so both calls below go straight to the search
    m_services->slowQuery = slow;
    m_services->slowDelayMs = 800;

    bool firstDone = false, secondDone = false;
    // Each call gets a cancel token of its own, so the newer one does not cancel the older, unlike
    // search() with the text alone. Both requests really go out, and the older call has to notice
    // for itself that it was overtaken.
    auto run = [&](QString text, bool &done) -> QCoro::Task<void> {
        co_await search->search(text, makeCancelToken());
        done = true;
    };
    QSignalSpy results(search->songs(), &SongList::modelReset);
    run(u"first"_s, firstDone);
    // The second call starts while the first is still in its 0.3 s wait.
    QTest::qWait(100);
    run(u"second"_s, secondDone);
    QTRY_VERIFY(firstDone || secondDone);
    // This applies when the older reply arrives first: its call is finished, but it may not switch
    // off the loading sign of the call still running.
    if (firstDone && !secondDone)
        QVERIFY(search->loading()); // the newer call owns loading
    QTRY_VERIFY(firstDone && secondDone);
    QCOMPARE(m_services->searchRequests(), 3); // both calls were sent
    QCOMPARE(search->songs()->songs().size(), 1);
    QCOMPARE(search->songs()->songs().first().id, u"second"_s);
    QVERIFY(!search->loading());
    // The stale call never published: one clear and the second's results.
    QCOMPARE(results.count(), 2);
}

void TrackSearchTest::statusMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("refused"); // the view then offers Spotify's own search

    QTest::newRow("no songs") << 200 << QByteArray(R"({"tracks":{"items":[]}})")
                              << u"No songs found. Try another title or artist."_s << false;
    QTest::newRow("403") << 403 << QByteArray()
                         << u"Spotify denied search. Check Premium and your developer app's allowed users."_s
                         << true;
    // A 403 can have several causes, and the body tells which line is shown. Without a known text
    // in it, the general line about Premium and allowed users stays.
    QTest::newRow("403, user not registered")
        << 403 << SpotifyServices::userNotRegistered()
        << u"This Spotify account is not allowed in your developer app. Add it under User Management in the dashboard."_s
        << true;
    // The same refusal also comes as plain text in several wordings, which must lead to the same
    // line as the JSON form. The wording is part of the row's name, so a failure says which one
    // was not recognised.
    for (const QByteArray &plain : SpotifyServices::userNotRegisteredPlain())
        QTest::newRow(("403, plain text: " + plain).constData())
            << 403 << plain
            << u"This Spotify account is not allowed in your developer app. Add it under User Management in the dashboard."_s
            << true;
    QTest::newRow("403, other plain text")
        << 403 << QByteArray("Forbidden")
        << u"Spotify denied search. Check Premium and your developer app's allowed users."_s << true;
    QTest::newRow("403, owner without Premium")
        << 403 << SpotifyServices::premiumRequired()
        << u"Your developer app's owner needs Spotify Premium for search."_s << true;
    QTest::newRow("429") << 429 << QByteArray() << u"Spotify is busy. Wait a moment before searching again."_s
                         << true;
    // The quota line names the time when search is back. Without Retry-After there is no such
    // time, so the general busy line is shown instead.
    QTest::newRow("429, quota, no Retry-After")
        << 429 << SpotifyServices::quotaExceeded()
        << u"Spotify is busy. Wait a moment before searching again."_s << true;
    // Renewed once, asked once more, turned down again.
    QTest::newRow("401") << 401 << QByteArray() << u"Search failed (401). Try reconnecting in settings."_s
                         << false;
    QTest::newRow("500") << 500 << QByteArray()
                         << u"Spotify search is unavailable right now (500). Try again later."_s << true;
    // The HTML body is not read as a reply; for a server error the status alone makes the message.
    QTest::newRow("503") << 503 << QByteArray(R"(<html>Service Unavailable</html>)")
                         << u"Spotify search is unavailable right now (503). Try again later."_s << true;
    QTest::newRow("404") << 404 << QByteArray() << u"Search failed (404). Try reconnecting in settings."_s
                         << false;
    // The body would be readable, but songs are taken from a 200 reply only, so a 201 counts as a
    // failure.
    QTest::newRow("201 with songs") << 201 << SpotifyServices::songs({u"x"_s})
                                    << u"Search failed (201). Try reconnecting in settings."_s << false;
    // A null id counts as missing, and the message gives the path to the field within the reply.
    QTest::newRow("malformed JSON")
        << 200 << QByteArray(R"({"tracks":{"items":[{"id":null}]}})")
        << u"Spotify sent a reply that could not be read: tracks.items[0].id is missing."_s << false;
}

void TrackSearchTest::statusMessages()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, refused);
    auto search = restored();
    m_services->searchStatus = status;
    m_services->searchBody = body;
    // An empty body does not start with a brace either, so those rows are sent as text/plain as
    // well.
    if (!body.startsWith('{'))
        m_services->searchContentType = "text/plain";
    searchFor(*search, u"song"_s);
    QCOMPARE(search->message(), message);
    QVERIFY(search->songs()->songs().isEmpty());
    QVERIFY(!search->loading());
    QVERIFY(m_account->connected());
    QCOMPARE(search->refused(), refused);
    // The first renewal is due because a restored account has no access token. A 401 adds one more
    // renewal and one more search, which makes two of each; a second 401 is then final.
    QCOMPARE(m_services->tokenRequests(), status == 401 ? 2 : 1);
    QCOMPARE(m_services->searchRequests(), status == 401 ? 2 : 1);

    // A search that goes through again ends the refusal.
    m_services->searchStatus = 200;
    // With the body cleared the fixture makes up its own songs again.
    m_services->searchBody.clear();
    if (status == 429)
        return; // held: see rateLimitHoldsSearchesUntilRetryAfter
    searchFor(*search, u"again"_s);
    QCOMPARE(search->message(), QString());
    QVERIFY(!search->refused());
}

void TrackSearchTest::nullItemsAreSkipped()
{
    auto search = restored();
    const QByteArray song = SpotifyServices::songs({u"kept"_s});
    // {"tracks":{"items":[{…}]}} with nulls around the one song.
    m_services->searchBody = song;
    m_services->searchBody.replace("\"items\":[", "\"items\":[null,");
    // The pattern is the end of the last song, the items array, the tracks object and the whole
    // reply, in that order, so the null lands inside the array, behind the song.
    m_services->searchBody.replace("}]}}", "},null]}}");
    searchFor(*search, u"song"_s);
    QCOMPARE(search->message(), QString());
    QCOMPARE(search->songs()->songs().size(), 1);
    QCOMPARE(search->songs()->songs().first().id, u"kept"_s);
}

void TrackSearchTest::garbageReplies_data()
{
    QTest::addColumn<GarbageReply>("reply");
    // The fixture supplies each reply together with the message and the number of songs expected
    // from it, so a new kind of reply needs no change here.
    for (const GarbageReply &reply : SpotifyServices::garbage())
        QTest::newRow(qPrintable(reply.name)) << reply;
}

void TrackSearchTest::garbageReplies()
{
    QFETCH(GarbageReply, reply);
    auto search = restored();
    m_services->answerSearchesWith(reply);
    // A reply that announces more than it sends would otherwise end in a time-out.
    searchFor(*search, u"song"_s);
    QCOMPARE(search->message(), reply.message);
    QCOMPARE(search->songs()->songs().size(), reply.songs);
    // A reply with one song calls it "one"; with more, the ids count up from 0, so three songs
    // would be "0", "1" and "2". This checks the order as well as the number.
    for (int i = 0; i < reply.songs; ++i)
        QCOMPARE(search->songs()->songs().at(i).id, reply.songs == 1 ? u"one"_s : QString::number(i));
    QVERIFY(!search->loading());
    QVERIFY(m_account->connected());

    // The next normal reply is read as ever.
    m_services->answerSearchesWith(GarbageReply{});
    searchFor(*search, u"again"_s);
    QCOMPARE(search->message(), QString());
    QCOMPARE(search->songs()->songs().size(), 1);
    QCOMPARE(search->songs()->songs().first().id, u"again"_s);
}

void TrackSearchTest::turnedDownAccessTokenIsRenewedOnce()
{
    auto search = restored();
    // The warm-up gives the account an access token that it takes to be good for a while; only
    // then can the service turn it down unexpectedly.
    searchFor(*search, u"warm up"_s);
    QList<QByteArray> order;
    connect(&m_services->server(), &TlsServer::requestReceived, this,
        [&](const HttpRequest &request) { order.append(request.path); });
    m_services->expireAccess(); // long before the program's own clock says so
    searchFor(*search, u"song"_s);
    // The first search is turned down, the renewal follows, and the same search is sent again. The
    // user sees its songs and nothing of the detour.
    QCOMPARE(order, (QList<QByteArray>{"/v1/search", "/api/token", "/v1/search"}));
    QCOMPARE(m_services->refusals(), QStringList());
    QCOMPARE(search->message(), QString());
    QCOMPARE(search->songs()->songs().size(), 1);
    QVERIFY(m_account->connected());
}

void TrackSearchTest::refusedRenewals_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("ends"); // the connection ends, and its stored token goes
    QTest::addColumn<bool>("refused");

    const QString notAnswering = u"Spotify is not answering right now. Try again in a moment."_s;
    // Of these refusals only this one and the next mean that the stored token can no longer be
    // used; after the others it stays in the keyring for another try.
    QTest::newRow("sign-in expired") << u"expired"_s
                                     << u"Spotify sign-in has expired. Connect again in settings."_s << true
                                     << false;
    QTest::newRow("client refused")
        << u"client"_s
        << u"Spotify no longer accepts this Client ID. Check it in settings and connect again."_s << true
        << false;
    QTest::newRow("server error") << u"503"_s << notAnswering << false << true;
    QTest::newRow("pause") << u"429"_s << notAnswering << false << true;
    // A reply broken off reads the same to the user as a 503 or 429, but it does not set refused:
    // there the service answered with a status, here the transport failed.
    QTest::newRow("broken off") << u"broken"_s << notAnswering << false << false;
    QTest::newRow("larger than any token")
        << u"huge"_s << u"Spotify could not connect. Check your Client ID and reconnect."_s << false << false;
    QTest::newRow("invalid request") << u"400"_s
                                     << u"Spotify could not connect. Check your Client ID and reconnect."_s
                                     << false << false;
}

void TrackSearchTest::refusedRenewals()
{
    QFETCH(QString, refusal);
    QFETCH(QString, message);
    QFETCH(bool, ends);
    QFETCH(bool, refused);
    auto search = restored();
    if (refusal == u"expired"_s) {
        // Each branch prepares the fixture or the account after the connection has been restored,
        // so that it is the renewal that meets the refusal and not the restoring.
        m_services->refreshExpired = true;
    } else if (refusal == u"client"_s) {
        m_account->setClientID(u"ffffffffffffffffffffffffffffffff"_s); // an app deleted in the dashboard
    } else if (refusal == u"broken"_s) {
        m_services->tokenBreaks = true;
    } else if (refusal == u"huge"_s) {
        // A token of two million characters in otherwise well-formed JSON. It has to be turned
        // down for its size, with the general line and the connection kept.
        m_services->tokenBody = R"({"access_token":")" + QByteArray(2'000'000, 'a')
            + R"(","token_type":"Bearer","expires_in":3600})";
    } else {
        m_services->tokenStatus = refusal.toInt();
        // The three numeric rows all send Retry-After, yet only the 429 is expected to hold back
        // the next renewal; after a 503 or a 400 the next search asks again.
        m_services->tokenRetryAfter = "2";
    }
    QSignalSpy messages(search, &Search::messageChanged);
    searchFor(*search, u"song"_s);
    QCOMPARE(search->message(), message);
    QCOMPARE(m_account->connected(), !ends);
    QCOMPARE(search->refused(), refused);
    QVERIFY(!search->loading());
    QVERIFY(search->songs()->songs().isEmpty());
    QCOMPARE(m_services->searchRequests(), 0);
    QCOMPARE(m_services->tokenRequests(), 1);
    // The stored token may still be there for a moment after the search has ended, so its removal
    // is polled for.
    if (ends)
        QTRY_COMPARE(SecretStore::read().status, SecretStore::notFound);
    else
        QVERIFY(SecretStore::read().secret == "refresh-1");

    // Ended, searching sends nothing more; kept, the next search asks again, unless the
    // service asked for a pause.
    searchFor(*search, u"again"_s);
    // The whole || expression is the condition: an ended connection or a pause leaves the count at
    // 1, otherwise the second search makes it 2.
    QCOMPARE(m_services->tokenRequests(), ends || refusal == u"429"_s ? 1 : 2);
    QCOMPARE(m_services->searchRequests(), 0);
}

void TrackSearchTest::quotaSaysWhenSearchIsBack()
{
    auto search = restored();
    m_services->searchStatus = 429;
    m_services->searchBody = SpotifyServices::quotaExceeded();
    m_services->retryAfter = "5400";
    // The time named in the message is 5400 s, an hour and a half, from the moment of the reply.
    // It is worked out before and after the search, and either is accepted, since the displayed
    // time may move on in between.
    const QString before = backAt(QDateTime::currentDateTime(), 5400s);
    searchFor(*search, u"song"_s);
    const QString after = backAt(QDateTime::currentDateTime(), 5400s);
    const QString message = search->message();
    QVERIFY2(
        message == u"Your developer account's Web API quota is used up. Search is back at %1."_s.arg(before)
            || message
                == u"Your developer account's Web API quota is used up. Search is back at %1."_s.arg(after),
        qPrintable(message));
    QVERIFY(search->refused());

    // Held: nothing is sent, and every search says the same.
    m_services->searchStatus = 200;
    // The fixture would answer with songs by now, so the unchanged count and message come from the
    // program's own hold.
    searchFor(*search, u"again"_s);
    QCOMPARE(m_services->searchRequests(), 1);
    QCOMPARE(search->message(), message);
    QVERIFY(search->refused());
}

void TrackSearchTest::queryReachesTheServiceAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("received");

    // These characters have a meaning of their own in a URL: & and = separate parameters, + can
    // stand for a space, # starts the fragment and % starts an escape. Each must be encoded, or
    // the service would receive a different or shortened query.
    QTest::newRow("ampersand and equals") << u"a&b=c"_s << u"a&b=c"_s;
    QTest::newRow("plus is not a space") << u"1+1 = 2"_s << u"1+1 = 2"_s;
    QTest::newRow("hash and question mark") << u"rock #1?"_s << u"rock #1?"_s;
    QTest::newRow("percent") << u"100% pure"_s << u"100% pure"_s;
    QTest::newRow("field filter") << u"artist:abba year:1976"_s << u"artist:abba year:1976"_s;
    QTest::newRow("other scripts") << u"Björk 日本 😀"_s << u"Björk 日本 😀"_s;
    // Only the ends are trimmed; the two spaces between the words reach the service unchanged.
    QTest::newRow("trimmed") << u"\n  inner  space \t"_s << u"inner  space"_s;
}

void TrackSearchTest::queryReachesTheServiceAsTyped()
{
    QFETCH(QString, text);
    QFETCH(QString, received);
    auto search = restored();
    searchFor(*search, text);
    QCOMPARE(m_services->refusals(), QStringList());
    QCOMPARE(m_services->queries(), QStringList{received});
    QCOMPARE(search->songs()->songs().size(), 1);
}

void TrackSearchTest::disconnectWhileACallWaits_data()
{
    QTest::addColumn<bool>("inFlight"); // false: during the 0.3 s wait
    QTest::newRow("during the wait") << false;
    QTest::newRow("while the request is out") << true;
}

void TrackSearchTest::disconnectWhileACallWaits()
{
    QFETCH(bool, inFlight);
    auto search = restored();
    searchFor(*search, u"warm up"_s);
    // Set after the warm-up, this keeps the next request open for 500 ms, long enough to
    // disconnect while it is out.
    m_services->searchDelayMs = 500;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await search->search(u"song"_s, makeCancelToken());
        done = true;
    };
    run();
    // Loading is on as soon as the call starts, although its request has not gone out yet.
    QVERIFY(search->loading());
    // The warm-up was request number one, so a count of 2 means this search has reached the
    // service. Without this step the disconnect falls into the wait before sending.
    if (inFlight)
        QTRY_COMPARE(m_services->searchRequests(), 2);
    m_account->disconnect();
    // The disconnect itself ends loading, so a view need not wait until the suspended call has
    // come to its end.
    QVERIFY(!search->loading());
    QTRY_VERIFY(done);
    // With a request out, 600 ms passes the moment of the 500 ms reply, so a late answer that
    // still published would be seen below.
    QTest::qWait(inFlight ? 600 : 100);
    QVERIFY(search->songs()->songs().isEmpty());
    QCOMPARE(search->message(), QString());
    QVERIFY(!search->loading());
    QVERIFY(!m_account->connected());
    // 1 is the warm-up alone: a call stopped in its wait has sent nothing.
    QCOMPARE(m_services->searchRequests(), inFlight ? 2 : 1);
}

void TrackSearchTest::cancelledCallIsSilentButEndsLoading()
{
    auto search = restored();
    searchFor(*search, u"warm up"_s);
    // Nothing will ever answer, so the end of the call below is owed to the cancelling.
    m_services->searchNeverReplies = true;
    const CancelToken token = makeCancelToken();
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await search->search(u"song"_s, token);
        done = true;
    };
    run();
    QTRY_COMPARE(m_services->searchRequests(), 2);
    token->cancel();
    QTRY_VERIFY(done);
    QCOMPARE(search->message(), QString());
    QVERIFY(search->songs()->songs().isEmpty());
    // No newer call has taken over here, so the cancelled one has to switch loading off itself, or
    // the view would show it for good.
    QVERIFY(!search->loading());
}

void TrackSearchTest::rejectedRenewalKeepsTheConnection()
{
    auto search = restored();
    // A 400 without an error code says nothing against the stored token, so the connection is
    // kept, but the search is not sent without an access token.
    m_services->tokenStatus = 400;
    searchFor(*search, u"song"_s);
    QCOMPARE(search->message(), u"Spotify could not connect. Check your Client ID and reconnect."_s);
    QVERIFY(m_account->connected());
    QCOMPARE(m_services->searchRequests(), 0);
    QVERIFY(!search->loading());
}

void TrackSearchTest::transportErrorShowsItsDescription()
{
    QUrl closed;
    {
        TlsServer gone;
        closed = gone.baseUrl(); // nothing listens there once it is gone
    }
    // The account talks to the running fixture and only the search gets the closed address. The
    // renewal therefore succeeds, and the failure is that of the search request.
    Account account(m_services->baseUrl());
    Search search(&account, closed);
    account.setClientID(m_services->clientID);
    account.restoreConnection();
    QTRY_VERIFY(account.connected());
    searchFor(search, u"song"_s);
    QCOMPARE(m_services->tokenRequests(), 1);
    QVERIFY(!search.message().isEmpty());
    // The "Search failed" line names an HTTP status, and here no reply came that could have one.
    QVERIFY(!search.message().startsWith(u"Search failed"_s));
    QVERIFY(search.songs()->songs().isEmpty());
    QVERIFY(!search.loading());
    QVERIFY(account.connected());
}

void TrackSearchTest::replyBrokenOffMidBodyShowsTheTransportError_data()
{
    QTest::addColumn<bool>("inRenewal");
    QTest::newRow("search reply") << false;
    QTest::newRow("renewal reply") << true;
}

void TrackSearchTest::replyBrokenOffMidBodyShowsTheTransportError()
{
    QFETCH(bool, inRenewal);
    auto search = restored();
    // For the search case the warm-up gets the renewal done first. For the renewal case it is left
    // out, because a fresh access token would mean no renewal to break off.
    if (!inRenewal)
        searchFor(*search, u"warm up"_s);
    m_services->tokenBreaks = inRenewal;
    m_services->searchBreaks = !inRenewal;
    searchFor(*search, u"song"_s);
    const QString message = search->message();
    QVERIFY(!message.isEmpty());
    // The part that did arrive must not go to the JSON reader, whose complaint would hide that the
    // connection broke.
    QVERIFY2(!message.startsWith(u"Spotify sent a reply that could not be read"_s), qPrintable(message));
    QVERIFY2(!message.startsWith(u"Search failed"_s), qPrintable(message));
    QVERIFY(search->songs()->songs().isEmpty());
    QVERIFY(m_account->connected());
}

void TrackSearchTest::tricklingReplyEndsAtTheDeadline_data()
{
    QTest::addColumn<bool>("inRenewal");
    QTest::addColumn<QString>("message");
    QTest::newRow("search reply") << false << u"The request timed out."_s;
    QTest::newRow("renewal reply") << true << u"Spotify is not answering right now. Try again in a moment."_s;
}

// A server that sends a byte now and then never falls silent long enough for the transfer
// time-out; only a deadline from the start ends the request.
void TrackSearchTest::tricklingReplyEndsAtTheDeadline()
{
    QFETCH(bool, inRenewal);
    QFETCH(QString, message);
    auto search = restored();
    // The account sends the renewals and the search its own requests, so each has a deadline of
    // its own, and both are shortened to keep the test quick.
    m_account->setRequestDeadline(1500ms);
    search->setRequestDeadline(1500ms);
    // The warm-up must run before trickling is switched on, and only where the renewal itself is
    // not the slow reply.
    if (!inRenewal)
        searchFor(*search, u"warm up"_s);
    // A reply of a few hundred bytes at one a second would take several minutes.
    m_services->tokenTrickleMs = inRenewal ? 1000 : 0;
    m_services->searchTrickleMs = inRenewal ? 0 : 1000;
    // The call is only started, not waited for, so that the poll below can give up after 30 s.
    // That is far more than the 1.5 s deadline, but less than the trickling reply would need.
    search->search(u"song"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!search->loading(), 30'000);
    QCOMPARE(search->message(), message);
    QVERIFY(search->songs()->songs().isEmpty());
    QVERIFY(m_account->connected());
}

// The service rotates refresh tokens: a renewal cut off on the wire would lose the new one for good.
void TrackSearchTest::renewalOutlivesTheKeystrokeThatOvertakesIt()
{
    m_services->rotateRefresh = true; // as the service did until mid-2026
    auto search = restored();
    // The renewal stays open for 400 ms, so the next key comes while it is under way.
    m_services->tokenDelayMs = 400;
    m_services->expiresIn = "60"; // every search renews, so a lost token shows at once
    search->search(u"a"_s);
    QTRY_COMPARE(m_services->tokenRequests(), 1);
    search->search(u"ab"_s); // cancels the first call, as the next keystroke does
    QTRY_VERIFY(!search->loading());
    QCOMPARE(m_services->tokenRequests(), 1); // the second call waited for the running renewal
    // The lifetime of 60 s leaves nothing after the one-minute margin, yet the waiting call uses
    // the token just fetched for its one search and does not renew a second time.
    QCOMPARE(m_services->queries(), QStringList{u"ab"_s});
    QCOMPARE(search->message(), QString());
    // The call that set off the renewal was cancelled, but the rotated token still had to reach
    // the keyring.
    QVERIFY(QString::fromStdString(SecretStore::read().secret) == m_services->refreshToken);

    // The rotated token is the one the next renewal sends.
    m_services->tokenDelayMs = 0;
    searchFor(*search, u"later"_s);
    QCOMPARE(m_services->tokenRequests(), 2);
    QCOMPARE(m_services->refusals(), QStringList());
    QCOMPARE(search->message(), QString());
    QCOMPARE(search->songs()->songs().size(), 1);
}

void TrackSearchTest::overlappingSearchesShareOneRenewal()
{
    auto search = restored();
    // The reply is held for longer than the 0.3 s a call waits before it sends, so the second call
    // still finds the first one's renewal running.
    m_services->tokenDelayMs = 500;
    bool firstDone = false, secondDone = false;
    auto run = [&](QString text, bool &done) -> QCoro::Task<void> {
        co_await search->search(text, makeCancelToken());
        done = true;
    };
    run(u"first"_s, firstDone);
    QTRY_COMPARE(m_services->tokenRequests(), 1);
    run(u"second"_s, secondDone);
    QTRY_VERIFY(firstDone && secondDone);
    // One renewal serves both calls. With their own cancel tokens neither is cancelled, so both
    // searches go out afterwards, and the later one's song is shown.
    QCOMPARE(m_services->tokenRequests(), 1);
    QCOMPARE(m_services->refusals(), QStringList());
    QCOMPARE(m_services->queries(), (QStringList{u"first"_s, u"second"_s}));
    QCOMPARE(search->songs()->songs().first().id, u"second"_s);
    QCOMPARE(search->message(), QString());
}

// The overtaken call waits for the same renewal and hears of its refusal first; the newer call,
// whose line the user reads, must hear of it all the same.
void TrackSearchTest::refusedRenewalReachesTheKeystrokeThatOvertookIt()
{
    auto search = restored();
    m_services->tokenDelayMs = 1000;
    m_services->tokenStatus = 503;
    search->search(u"a"_s);
    QTRY_COMPARE(m_services->tokenRequests(), 1);
    search->search(u"ab"_s); // cancels the first call, as the next keystroke does
    QTRY_VERIFY(!search->loading());
    // The newer call was given the refusal of the running renewal and did not send a second
    // request to learn the same.
    QCOMPARE(m_services->tokenRequests(), 1);
    QCOMPARE(search->message(), u"Spotify is not answering right now. Try again in a moment."_s);
    QVERIFY(search->refused());
    QVERIFY(m_account->connected());
}

void TrackSearchTest::disconnectStopsTheRenewal()
{
    auto search = restored();
    m_services->tokenDelayMs = 400;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await search->search(u"song"_s, makeCancelToken());
        done = true;
    };
    run();
    // The token request has arrived and its reply is held for 400 ms, so the disconnect falls in
    // between.
    QTRY_COMPARE(m_services->tokenRequests(), 1);
    m_account->disconnect();
    QTRY_VERIFY(done);
    QTest::qWait(600); // past the moment the token reply would have come
    QVERIFY(!m_account->connected());
    QCOMPARE(search->message(), QString());
    QVERIFY(!search->loading());
    QCOMPARE(m_services->searchRequests(), 0);
    // A reply still accepted after the disconnect could put a token back into the keyring, so this
    // is checked once that moment has passed.
    QTRY_COMPARE(SecretStore::read().status, SecretStore::notFound);
}

void TrackSearchTest::rateLimitHoldsSearchesUntilRetryAfter_data()
{
    QTest::addColumn<QByteArray>("retryAfter"); // "date": an HTTP date three seconds ahead
    QTest::addColumn<bool>("held");
    QTest::newRow("seconds") << QByteArray("2") << true;
    QTest::newRow("date") << QByteArray("date") << true;
    // Without a time that can be read there is nothing to hold for: the user sees the same busy
    // line, but the next search is sent.
    QTest::newRow("absent") << QByteArray() << false;
    QTest::newRow("unreadable") << QByteArray("soon") << false;
}

void TrackSearchTest::rateLimitHoldsSearchesUntilRetryAfter()
{
    QFETCH(QByteArray, retryAfter);
    QFETCH(bool, held);
    // The date is made here and not in the data function, which runs once before the rows: the row
    // before this one waits 3.2 s, so a date three seconds ahead would have passed by then.
    if (retryAfter == "date") {
        // HTTP dates use English day and month names, so the C locale is needed whatever the
        // system's language. The format drops the milliseconds, which leaves a pause of between
        // two and three seconds.
        retryAfter
            = QLocale::c()
                  .toString(QDateTime::currentDateTimeUtc().addSecs(3), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s)
                  .toLatin1();
    }
    const QString busy = u"Spotify is busy. Wait a moment before searching again."_s;
    auto search = restored();
    m_services->searchStatus = 429;
    m_services->retryAfter = retryAfter;
    searchFor(*search, u"one"_s);
    QCOMPARE(search->message(), busy);
    QCOMPARE(m_services->searchRequests(), 1);

    // From here on the service would answer normally, so a second busy line can only come from the
    // pause the program keeps.
    m_services->searchStatus = 200;
    m_services->retryAfter.clear();
    searchFor(*search, u"two"_s);
    if (!held) {
        QCOMPARE(m_services->searchRequests(), 2);
        QCOMPARE(search->message(), QString());
        return;
    }
    QCOMPARE(m_services->searchRequests(), 1); // nothing sent while the service asks for a pause
    QCOMPARE(search->message(), busy);
    QVERIFY(search->songs()->songs().isEmpty());

    // 3.2 s is longer than the 2 s of one row and the three seconds at most of the other.
    QTest::qWait(3200);
    searchFor(*search, u"three"_s);
    // "two" was not kept back to be sent later: the second request is that of "three".
    QCOMPARE(m_services->searchRequests(), 2);
    QCOMPARE(search->message(), QString());
    QCOMPARE(search->songs()->songs().size(), 1);
}

void TrackSearchTest::clockJumpEndsThePauseAndRenewsOnce_data()
{
    QTest::addColumn<qint64>("jumpHours"); // how far the wall clock moves between two searches
    QTest::addColumn<QByteArray>("retryAfter"); // the pause the service asks for, in seconds
    QTest::addColumn<int>("waitMs"); // how long the test then waits on the monotonic clock
    QTest::addColumn<int>("renewals"); // token requests in all
    // A laptop that slept through the pause: its monotonic clock stood still meanwhile.
    QTest::newRow("suspended for five hours") << qint64(5) << QByteArray("3600") << 0 << 2;
    // The user set the clock back: the pause still ends when the service said.
    QTest::newRow("clock set back two hours") << qint64(-2) << QByteArray("2") << 2200 << 1;
}

void TrackSearchTest::clockJumpEndsThePauseAndRenewsOnce()
{
    QFETCH(qint64, jumpHours);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, waitMs);
    QFETCH(int, renewals);
    // The clock reads this by reference, so one change moves the time for the account and the
    // search together.
    qint64 offset = 0;
    auto search = restored();
    const auto clock = [&offset] { return QDateTime::currentMSecsSinceEpoch() + offset; };
    // The clocks are set before the first search, so that the expiry of its access token is worked
    // out with them too.
    m_account->setWallClock(clock);
    search->setWallClock(clock);
    searchFor(*search, u"before"_s);
    QCOMPARE(m_services->tokenRequests(), 1);

    m_services->searchStatus = 429;
    m_services->searchBody = SpotifyServices::quotaExceeded();
    m_services->retryAfter = retryAfter;
    searchFor(*search, u"paused"_s);
    QCOMPARE(m_services->searchRequests(), 2);
    m_services->searchStatus = 200;
    m_services->searchBody.clear();
    m_services->retryAfter.clear();
    // This makes sure that the pause is in force before the clock jumps; the count stays at 2.
    searchFor(*search, u"held"_s);
    QCOMPARE(m_services->searchRequests(), 2);

    // Five hours ahead is 18,000,000 ms, past the one-hour pause and past the access token's
    // lifetime. Two hours back would keep a pause measured by the wall clock alone in force for
    // two hours more, while only 2.2 s really pass.
    offset += jumpHours * 3600'000;
    QTest::qWait(waitMs);
    // Noting starts after the jump, so the renewal and the searches from before it are not in the
    // list.
    QList<QByteArray> order;
    connect(&m_services->server(), &TlsServer::requestReceived, this,
        [&](const HttpRequest &request) { order.append(request.path); });
    searchFor(*search, u"after"_s);
    // The second search shows that the renewal does not repeat once the new access token is there.
    searchFor(*search, u"and again"_s);
    QCOMPARE(m_services->refusals(), QStringList());
    QCOMPARE(m_services->tokenRequests(), renewals);
    // An access token that expired while the computer slept is renewed before the search, once.
    if (renewals == 2)
        QCOMPARE(order, (QList<QByteArray>{"/api/token", "/v1/search", "/v1/search"}));
    else
        QCOMPARE(order, (QList<QByteArray>{"/v1/search", "/v1/search"}));
    QCOMPARE(search->message(), QString());
    QCOMPARE(search->songs()->songs().size(), 1);
}

void TrackSearchTest::resultsCanBeListedByViews()
{
    auto search = restored();
    m_services->searchBody = R"({"tracks":{"items":[
        {"id":"t1","name":"One","uri":"spotify:track:t1","artists":[{"name":"Ann"},{"name":"Bo"}],
         "album":{"images":[{"url":"https://img/large"},{"url":"https://img/small"}]}},
        {"id":"t2","name":"Two","uri":"spotify:track:t2","artists":[],"album":{"images":[]}}]}})";
    searchFor(*search, u"song"_s);

    // A delegate per song, made from the roles, as the result list makes its rows.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(u"search"_s, search);
    QQmlComponent component(&engine);
    // A required property in a delegate has to be filled from a role of the same name, so a role
    // that is absent or spelled differently stops the rows from being made properly.
    component.setData(R"(
        import QtQml
        Instantiator {
            model: search.songs
            delegate: QtObject {
                required property string name
                required property string uri
                required property string artists
                required property string image
                readonly property string row: [name, uri, artists, image].join("|")
            }
        })",
        QUrl());
    // The rows are declared after the engine and so are destroyed before it, as objects made by an
    // engine must be.
    const std::unique_ptr<QObject> rows(component.create());
    QVERIFY2(rows, qPrintable(component.errorString()));
    // The expression runs in the context of the Instantiator, so count and objectAt() are its own.
    // The rows are joined by semicolons and their fields by bars.
    QQmlExpression expression(engine.contextForObject(rows.get()), rows.get(),
        u"Array.from({length: count}, (_, i) => objectAt(i).row).join(';')"_s);
    const QVariant listed = expression.evaluate();
    QVERIFY(!expression.hasError());
    // The picture is the last of the two. The song without artists and pictures ends in two empty
    // fields, which the required string properties accept because the model gives text for them.
    QCOMPARE(listed.toString(), u"One|spotify:track:t1|Ann, Bo|https://img/small;Two|spotify:track:t2||"_s);
}

void TrackSearchTest::operationsCanBeCalledFromViews()
{
    auto search = restored();
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(u"search"_s, search);
    // The code is evaluated in the root context without a scope object, so it reaches the search
    // by its context property, as a view would. An error is printed as a warning, which explains
    // the comparison that then fails.
    auto evaluate = [&](const QString &code) {
        QQmlExpression expression(engine.rootContext(), nullptr, code);
        const QVariant value = expression.evaluate();
        if (expression.hasError())
            qWarning("%s", qPrintable(expression.error().toString()));
        return value;
    };
    QCOMPARE(evaluate(u"search.account.redirect"_s).toString(), u"http://127.0.0.1:43821/callback"_s);
    // The view passes only the text and no cancel token, so the call has to be usable with one
    // argument.
    evaluate(u"search.search('from the view')"_s);
    QVERIFY(search->loading());
    QTRY_VERIFY(!search->loading());
    QCOMPARE(m_services->queries(), QStringList{u"from the view"_s});
    QCOMPARE(evaluate(u"search.songs.count"_s).toInt(), 1);
    evaluate(u"search.account.disconnect()"_s);
    QVERIFY(!m_account->connected());
    evaluate(u"search.account.clientID = 'typed'"_s);
    QCOMPARE(m_account->clientID(), u"typed"_s);
    // "typed" is not accepted as a Client ID, so connect() ends with advice for the user. It is
    // called on the account, but the line appears as the search's message, where the view reads
    // it.
    evaluate(u"search.account.connect()"_s);
    QCOMPARE(search->message(), u"Paste the Client ID from your Spotify developer app."_s);
}

// The tests of the views use types from QtQml alone, which run under a plain QCoreApplication
// without a window system.
QTEST_GUILESS_MAIN(TrackSearchTest)
#include "tst_tracksearch.moc"
