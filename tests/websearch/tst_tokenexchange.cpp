/*
 * Sends token requests through Account::token() to a local fixture and checks what the account,
 * the keyring and the user's message make of each reply. Fields of the fixture are set first, then
 * exchange() runs the request to its end; no value means success, a Problem holds the line to
 * show. A test usually starts with the token refresh-1 both in the keyring and in the fixture, and
 * the two must match for a renewal to be accepted. Account::connected(), the fixture's records and
 * SecretStore are then compared with each other.
 */
#include "Keyring.h"
#include "SpotifyServices.h"
#include "shared/Network.h"
#include "websearch/Account.h"
#include "websearch/NetworkProblem.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The token endpoint as the program uses it: the form, the reply's rules, the refresh token
// stored before anything else changes, and the expiry with its one-minute margin.
class TokenExchangeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void refreshGrantConnectsAndStoresTheNewToken();
    void replyWithoutRefreshTokenKeepsTheStoredOne_data();
    void replyWithoutRefreshTokenKeepsTheStoredOne();
    void replyBrokenOffMidBodyIsATransportFailure();
    void failures_data();
    void failures();
    void codeGrantFailuresAreReportedAsTheyCame_data();
    void codeGrantFailuresAreReportedAsTheyCame();
    void transportFailureIsPassedOn();
    void clientTimeOutSaysSo();
    void expiryHasAOneMinuteMargin_data();
    void expiryHasAOneMinuteMargin();
    void replyAfterDisconnectIsDropped();

private:
    // The refresh token is read from the fixture at each call, so a second form made after a
    // rotation carries the new token and not refresh-1.
    QMap<QString, QString> refreshForm() const
    {
        return {
            {u"grant_type"_s, u"refresh_token"_s},
            {u"refresh_token"_s, m_services->refreshToken},
            {u"client_id"_s, m_services->clientID},
        };
    }
    // waitFor runs an event loop until the task ends, so timers and sockets are served meanwhile.
    // The cancel token is never cancelled, so the exchange ends by its own result.
    std::optional<Problem> exchange(Account &account, QMap<QString, QString> form)
    {
        return QCoro::waitFor(account.token(std::move(form), makeCancelToken()));
    }
    std::unique_ptr<Account> makeAccount() { return std::make_unique<Account>(m_services->baseUrl()); }

    std::unique_ptr<SpotifyServices> m_services;
};

void TokenExchangeTest::initTestCase()
{
    // A QSettings made without arguments finds its place by these two names, so they are set
    // before the first test makes an account.
    QCoreApplication::setOrganizationName(u"Quillo"_s);
    QCoreApplication::setApplicationName(u"Quillo"_s);
}

void TokenExchangeTest::init()
{
    // A new fixture for each test brings its settings and counters back to their starting values,
    // so no test has to undo its own.
    m_services = std::make_unique<SpotifyServices>();
    m_services->server().trustInThisProcess();
    // What an earlier test left in the keyring goes first. If the add then fails, QtTest skips the
    // test function, which would otherwise run without its stored token.
    SecretStore::remove();
    QVERIFY(SecretStore::add("refresh-1"));
    m_services->refreshToken = u"refresh-1"_s;
}

void TokenExchangeTest::refreshGrantConnectsAndStoresTheNewToken()
{
    m_services->rotateRefresh = true; // as the service did until mid-2026
    auto account = makeAccount();
    QSignalSpy connected(account.get(), &Account::connectedChanged);
    QCOMPARE(exchange(*account, refreshForm()), std::nullopt);
    QVERIFY(account->connected());
    QCOMPARE(connected.count(), 1);
    QCOMPARE(m_services->refusals(), QStringList());
    QCOMPARE(m_services->lastGrant(), u"refresh_token"_s);
    // Still one item: the new refresh token took the old one's place and was not put beside it.
    QCOMPARE(Keyring::connectionItems(), 1);
    QVERIFY(QString::fromStdString(SecretStore::read().secret) == m_services->refreshToken);
    // Without this the comparison above would also hold if the fixture had never rotated and both
    // sides were still refresh-1.
    QVERIFY(m_services->refreshToken != u"refresh-1"_s);

    // The next renewal sends the new refresh token, which the service now expects.
    QCOMPARE(exchange(*account, refreshForm()), std::nullopt);
    QVERIFY(account->connected()); // a success while connected keeps it so
    QCOMPARE(m_services->refusals(), QStringList());
}

void TokenExchangeTest::replyWithoutRefreshTokenKeepsTheStoredOne_data()
{
    QTest::addColumn<QByteArray>("body");
    // With no body given, the fixture writes its own reply, here without a refresh token.
    QTest::newRow("absent") << QByteArray();
    // An empty refresh token has to count as none. Stored as it came, it would overwrite refresh-1
    // and leave nothing to renew with.
    QTest::newRow("empty") << QByteArray(
        R"({"access_token":"a","token_type":"Bearer","expires_in":3600,"refresh_token":""})");
}

void TokenExchangeTest::replyWithoutRefreshTokenKeepsTheStoredOne()
{
    QFETCH(QByteArray, body);
    m_services->issueRefresh = false;
    m_services->tokenBody = body;
    auto account = makeAccount();
    QCOMPARE(exchange(*account, refreshForm()), std::nullopt);
    QVERIFY(account->connected());
    QVERIFY(SecretStore::read().secret == "refresh-1");
    QCOMPARE(Keyring::connectionItems(), 1);
}

void TokenExchangeTest::replyBrokenOffMidBodyIsATransportFailure()
{
    m_services->tokenBreaks = true;
    auto account = makeAccount();
    const std::optional<Problem> failure = exchange(*account, refreshForm());
    // QVERIFY leaves the test when it fails, so the optional is not dereferenced while empty.
    QVERIFY(failure.has_value());
    // A renewal that broke off on the wire is the service not answering, not an unreadable reply.
    QCOMPARE(failure->description, u"Spotify is not answering right now. Try again in a moment."_s);
    QVERIFY(!account->connected());
    // The broken reply leaves the stored token as it was, ready for another try.
    QVERIFY(SecretStore::read().secret == "refresh-1");
}

void TokenExchangeTest::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message"); // empty: a reading error

    const QString rejected = u"Spotify could not connect. Check your Client ID and reconnect."_s;
    const QString notAnswering = u"Spotify is not answering right now. Try again in a moment."_s;
    // 201 and 204 are in the 2xx range, yet they count as rejections here: a grant is accepted
    // with 200.
    QTest::newRow("201") << 201 << QByteArray() << rejected;
    QTest::newRow("204") << 204 << QByteArray() << rejected;
    QTest::newRow("400") << 400 << QByteArray() << rejected;
    QTest::newRow("401") << 401 << QByteArray() << rejected;
    // The error code in the body picks the wording. invalid_grant and invalid_client have lines of
    // their own below, while another code, or a 400 without a body, falls back to the general one.
    QTest::newRow("400, invalid request") << 400 << QByteArray(R"({"error":"invalid_request"})") << rejected;
    QTest::newRow("400, sign-in expired")
        << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Refresh token revoked"})")
        << u"Spotify sign-in has expired. Connect again in settings."_s;
    QTest::newRow("400, client refused")
        << 400 << QByteArray(R"({"error":"invalid_client","error_description":"Invalid client"})")
        << u"Spotify no longer accepts this Client ID. Check it in settings and connect again."_s;
    // A pause or a fault on the service's side asks the user to try again and does not send them
    // to check the Client ID.
    QTest::newRow("429") << 429 << QByteArray() << notAnswering;
    QTest::newRow("500") << 500 << QByteArray() << notAnswering;
    QTest::newRow("503") << 503 << QByteArray() << notAnswering;
    QTest::newRow("malformed JSON") << 200 << QByteArray("{\"access_token\":") << QString();
    // A number in quotation marks is not converted. The body also carries the refresh token "new",
    // so the keyring check in failures() shows that nothing is stored before the whole reply has
    // been read.
    QTest::newRow("lifetime as text")
        << 200
        << QByteArray(
               R"({"access_token":"a","token_type":"Bearer","expires_in":"3600","refresh_token":"new"})")
        << QString();
}

void TokenExchangeTest::failures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    m_services->tokenStatus = status;
    m_services->tokenBody = body;
    auto account = makeAccount();
    const std::optional<Problem> failure = exchange(*account, refreshForm());
    QVERIFY(failure.has_value());
    // For a reading error only the start of the line is compared, since the rest depends on what
    // the reader stumbled over.
    if (message.isEmpty())
        QVERIFY(failure->description.startsWith(u"Spotify sent a reply that could not be read"_s));
    else
        QCOMPARE(failure->description, message);
    QVERIFY(!account->connected());
    QVERIFY(SecretStore::read().secret == "refresh-1"); // nothing stored from a failed reply
}

// The code at the end of a sign-in is reported as the sign-in knows it: the connection is new.
void TokenExchangeTest::codeGrantFailuresAreReportedAsTheyCame_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const QByteArray expiredCode
        = R"({"error":"invalid_grant","error_description":"Invalid authorization code"})";
    // The same invalid_grant that means an expired sign-in for a renewal gives the general line
    // here, and so does the 500 below, which a renewal reports as the service not answering.
    QTest::newRow("invalid code") << 400 << expiredCode;
    QTest::newRow("server error") << 500 << QByteArray();
}

void TokenExchangeTest::codeGrantFailuresAreReportedAsTheyCame()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_services->tokenStatus = status;
    m_services->tokenBody = body;
    auto account = makeAccount();
    // Status and body are fixed beforehand, so the form is what sets this test apart from
    // failures().
    const std::optional<Problem> failure = exchange(*account,
        {{u"grant_type"_s, u"authorization_code"_s}, {u"code"_s, u"c"_s},
            {u"redirect_uri"_s, Account::redirect}, {u"client_id"_s, m_services->clientID},
            {u"code_verifier"_s, u"v"_s}});
    QVERIFY(failure.has_value());
    QCOMPARE(failure->description, u"Spotify could not connect. Check your Client ID and reconnect."_s);
}

void TokenExchangeTest::transportFailureIsPassedOn()
{
    // The address is copied before the reset, because the fixture that knows it is destroyed
    // there.
    QUrl closed = m_services->baseUrl();
    m_services.reset(); // nothing listens there any more
    Account account(closed);
    const std::optional<Problem> failure = exchange(account, {{u"grant_type"_s, u"authorization_code"_s}});
    QVERIFY(failure.has_value());
    // For a code grant the network layer's own problem comes through under its own domain; the
    // renewal further down gets the program's wording for the same closed address.
    QCOMPARE(failure->domain, u"QNetworkReply"_s);
    QVERIFY(!failure->description.isEmpty());
    QVERIFY(!account.connected());

    // A renewal that reaches nobody is the service not answering: the connection stands.
    const std::optional<Problem> renewal = exchange(account, {{u"grant_type"_s, u"refresh_token"_s}});
    QVERIFY(renewal.has_value());
    QCOMPARE(renewal->description, u"Spotify is not answering right now. Try again in a moment."_s);
}

void TokenExchangeTest::clientTimeOutSaysSo()
{
    // The handler holds every request without an answer, so the client's own time limit is what
    // ends it.
    m_services->server().setHandler([](const HttpRequest &) {
        HttpReply held;
        held.neverReply = true;
        return held;
    });
    QNetworkRequest request(m_services->baseUrl().resolved(QUrl(u"/api/token"_s)));
    request.setTransferTimeout(300); // stands in for the 60 s of the program's requests
    const std::unique_ptr<QNetworkReply> reply(network().get(request));
    QTRY_VERIFY(reply->isFinished());
    // The same finished reply gives two descriptions, depending on whether the caller says it
    // cancelled. With false it is told as a time-out, with true the reply's own error text is
    // passed on.
    QCOMPARE(transportProblem(*reply, false).description, u"The request timed out."_s);
    QCOMPARE(transportProblem(*reply, true).description, reply->errorString()); // cancelled by the caller
}

void TokenExchangeTest::expiryHasAOneMinuteMargin_data()
{
    QTest::addColumn<QByteArray>("expiresIn");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("renews");

    QTest::newRow("an hour: no renewal") << QByteArray("3600") << 0 << false;
    // A lifetime is counted as 60 s shorter: 3600 leaves 3540 s, 60 leaves nothing, and 5 comes
    // out at minus 55, which must count as expired too.
    QTest::newRow("sixty seconds: expired at once") << QByteArray("60") << 0 << true;
    QTest::newRow("less than the margin") << QByteArray("5") << 0 << true;
    // 62 leaves 2 s. A search at once still uses the token, while one after 2500 ms is past the
    // margin and renews, although the service itself would accept the token for longer.
    QTest::newRow("62 s, searched at once") << QByteArray("62") << 0 << false;
    QTest::newRow("62 s, searched 58 s before the service's expiry") << QByteArray("62") << 2500 << true;
}

void TokenExchangeTest::expiryHasAOneMinuteMargin()
{
    QFETCH(QByteArray, expiresIn);
    QFETCH(int, waitMs);
    QFETCH(bool, renews);
    m_services->expiresIn = expiresIn;
    m_services->rotateRefresh = true; // the search's renewal sends the token this exchange stored
    auto account = makeAccount();
    Search search(account.get(), m_services->baseUrl());
    // The search's own renewal takes the Client ID from the account; the exchange below carries it
    // in its form.
    account->setClientID(m_services->clientID);
    QCOMPARE(exchange(*account, refreshForm()), std::nullopt);
    // This is the baseline: the first exchange makes one token request, so a count of 2 after the
    // search means it renewed.
    QCOMPARE(m_services->tokenRequests(), 1);
    QTest::qWait(waitMs);

    QCoro::waitFor(search.search(u"song"_s, makeCancelToken()));
    QCOMPARE(m_services->searchRequests(), 1);
    QCOMPARE(m_services->tokenRequests(), renews ? 2 : 1);
    QCOMPARE(m_services->refusals(), QStringList());
    QCOMPARE(search.songs()->songs().size(), 1);
}

void TokenExchangeTest::replyAfterDisconnectIsDropped()
{
    // The held reply leaves 400 ms in which to disconnect while the request is out.
    m_services->tokenDelayMs = 400;
    auto account = makeAccount();
    Search search(account.get(), m_services->baseUrl());
    std::optional<Problem> failure;
    bool done = false;
    // This local task does not block, unlike the member of the same name, so the test can act
    // while the request is out. The lambda is kept in a variable because the suspended coroutine
    // still reads its captures through it.
    auto exchange = [&]() -> QCoro::Task<void> {
        failure = co_await account->token(refreshForm(), makeCancelToken());
        done = true;
    };
    exchange();
    // The request must have arrived before the disconnect, otherwise the test would not cover a
    // reply that is already on its way.
    QTRY_COMPARE(m_services->tokenRequests(), 1);
    account->disconnect();
    QTRY_VERIFY(done);
    QVERIFY(failure.has_value());
    QVERIFY(!account->connected());
    QTRY_COMPARE(Keyring::connectionItems(), 0); // the new refresh token was not stored
    // The caller of token() gets a Problem, but the user, who asked for the disconnect, sees no
    // message.
    QCOMPARE(search.message(), QString());
}

QTEST_GUILESS_MAIN(TokenExchangeTest)
#include "tst_tokenexchange.moc"
