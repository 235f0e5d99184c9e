/*
 * Feeds error replies and waiting times to renewalRefusal(), searchDenial(), quotaExceeded() and
 * backAt(), and compares what they conclude. Each test is a pair: Qt Test runs the _data()
 * function first, then the function of the same name once per row, where QFETCH picks up the
 * columns by name. Search and quota bodies pass through readApiError() before they are judged,
 * while a renewal is judged from its HTTP status and raw body. The tests share no state, so rows
 * can be added or moved freely.
 */
#include "SpotifyServices.h"
#include "websearch/ServiceAnswer.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

// What the services' error replies mean, as the services word them today.
class ServiceAnswerTest : public QObject
{
    Q_OBJECT

private slots:
    // The part before _data must match the test's name exactly. If only one of the two is renamed,
    // the test runs without its rows and QFETCH finds no columns.
    void renewalRefusals_data();
    void renewalRefusals();
    void searchDenials_data();
    void searchDenials();
    void quotaIsTheReason_data();
    void quotaIsTheReason();
    void backAtRoundsUpToTheMinute_data();
    void backAtRoundsUpToTheMinute();
};

// The rows fix what outranks what. A 429 or a 5xx gives Unavailable even when the body names
// invalid_grant; otherwise the text under "error" in a JSON object decides, and a reply that fits
// neither ends as Rejected.
void ServiceAnswerTest::renewalRefusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<RenewalRefusal>("refusal");
    QTest::newRow("revoked")
        << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Refresh token revoked"})")
        << RenewalRefusal::SignInExpired;
    QTest::newRow("invalid refresh token")
        << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Invalid refresh token"})")
        << RenewalRefusal::SignInExpired;
    QTest::newRow("unknown client")
        << 400 << QByteArray(R"({"error":"invalid_client","error_description":"Invalid client"})")
        << RenewalRefusal::ClientRefused;
    // No description and another status: the error text alone has to lead to ClientRefused.
    QTest::newRow("unknown client, 401")
        << 401 << QByteArray(R"({"error":"invalid_client"})") << RenewalRefusal::ClientRefused;
    QTest::newRow("pause") << 429 << QByteArray() << RenewalRefusal::Unavailable;
    QTest::newRow("server error") << 500 << QByteArray(R"({"error":"server_error"})")
                                  << RenewalRefusal::Unavailable;
    // Looking for the word anywhere in the body would report an expired sign-in for what is only a
    // failing gateway.
    QTest::newRow("bad gateway, invalid_grant in an HTML page")
        << 502 << QByteArray("<html>invalid_grant</html>") << RenewalRefusal::Unavailable;
    QTest::newRow("invalid request") << 400 << QByteArray(R"({"error":"invalid_request"})")
                                     << RenewalRefusal::Rejected;
    // Here "error" is an object, so reading it as a text must yield no match instead of failing.
    QTest::newRow("error not a text")
        << 400 << QByteArray(R"({"error":{"status":400}})") << RenewalRefusal::Rejected;
    QTest::newRow("not JSON") << 400 << QByteArray("invalid_grant") << RenewalRefusal::Rejected;
    // Not an error status, yet nothing was renewed, so it still counts as a refusal.
    QTest::newRow("no content") << 204 << QByteArray() << RenewalRefusal::Rejected;
}

void ServiceAnswerTest::renewalRefusals()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(RenewalRefusal, refusal);
    QCOMPARE(renewalRefusal(status, body), refusal);
}

// The message, the reason or a plain text body leads to the denial; searchDenial() is not handed
// the status separately. Wording it does not know gives Other.
void ServiceAnswerTest::searchDenials_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<SearchDenial>("denial");
    QTest::newRow("user may not be registered")
        << SpotifyServices::userNotRegistered() << SearchDenial::UserNotAllowed;
    QTest::newRow("user not registered")
        << SpotifyServices::apiError(403, u"User not registered in the Developer Dashboard"_s)
        << SearchDenial::UserNotAllowed;
    QTest::newRow("user not approved")
        << SpotifyServices::apiError(403, u"User not approved for app"_s) << SearchDenial::UserNotAllowed;
    QTest::newRow("owner without Premium")
        << SpotifyServices::premiumRequired() << SearchDenial::OwnerWithoutPremium;
    // The message says nothing of Premium, so only the reason can bring about this result.
    QTest::newRow("premium by reason") << SpotifyServices::apiError(403, u"Player command failed"_s,
        u"PREMIUM_REQUIRED"_s) << SearchDenial::OwnerWithoutPremium;
    QTest::newRow("other") << SpotifyServices::apiError(403, u"Forbidden"_s) << SearchDenial::Other;
    // These bodies are bare text instead of JSON. The rows come from the fixture's list, so a
    // wording added there is tested here as well.
    for (const QByteArray &plain : SpotifyServices::userNotRegisteredPlain())
        QTest::newRow(("plain text: " + plain).constData()) << plain << SearchDenial::UserNotAllowed;
    QTest::newRow("plain text, with a line break")
        << QByteArray("User not registered in the Developer Dashboard\n") << SearchDenial::UserNotAllowed;
    QTest::newRow("plain text, other") << QByteArray("Forbidden") << SearchDenial::Other;
    QTest::newRow("empty body") << QByteArray() << SearchDenial::Other;
    // In a JSON body the message counts only inside "error". Matching the raw text, as for the
    // plain bodies, would wrongly give UserNotAllowed.
    QTest::newRow("message beside the error, not in it")
        << QByteArray(R"({"message":"User not registered"})") << SearchDenial::Other;
}

void ServiceAnswerTest::searchDenials()
{
    QFETCH(QByteArray, body);
    QFETCH(SearchDenial, denial);
    QCOMPARE(searchDenial(readApiError(body)), denial);
}

void ServiceAnswerTest::quotaIsTheReason_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("quota");
    QTest::newRow("quota") << SpotifyServices::quotaExceeded() << true;
    // The reason is also found at the top level, beside "error".
    QTest::newRow("reason beside the error")
        << QByteArray(R"({"error":{"status":429},"reason":"QUOTA_EXCEEDED"})") << true;
    // Same status as the row above, so 429 alone must not be taken for a used-up quota.
    QTest::newRow("a pause") << SpotifyServices::apiError(429, u"API rate limit exceeded"_s) << false;
    // The same word in the message has no effect; only the reason field counts.
    QTest::newRow("quota in the message only")
        << SpotifyServices::apiError(429, u"QUOTA_EXCEEDED"_s) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void ServiceAnswerTest::quotaIsTheReason()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, quota);
    QCOMPARE(quotaExceeded(readApiError(body)), quota);
}

// The end of the wait is rounded up to a full minute, so the time shown is not earlier than the
// real end.
void ServiceAnswerTest::backAtRoundsUpToTheMinute_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<qint64>("waitMs");
    QTest::addColumn<QString>("back");
    QTest::newRow("on the minute") << QTime(10, 0, 0) << qint64(3'600'000) << u"11:00"_s;
    // 10:00:15 plus 60 s is 10:01:15, which becomes 10:02. Cutting off the seconds would say
    // 10:01, 15 seconds too early.
    QTest::newRow("a few seconds into it") << QTime(10, 0, 15) << qint64(60'000) << u"10:02"_s;
    // 9:59:59.999 plus 2 ms is 10:00:00.001. A single millisecond over the minute is enough for
    // 10:01; dropping milliseconds before rounding would give 10:00.
    QTest::newRow("one millisecond past") << QTime(9, 59, 59, 999) << qint64(2) << u"10:01"_s;
    // A time already on the minute stays as it is, so rounding must not simply add one.
    QTest::newRow("no wait") << QTime(13, 5, 0) << qint64(0) << u"13:05"_s;
    QTest::newRow("past midnight") << QTime(23, 30, 0) << qint64(45 * 60'000) << u"00:15"_s;
}

void ServiceAnswerTest::backAtRoundsUpToTheMinute()
{
    QFETCH(QTime, now);
    QFETCH(qint64, waitMs);
    QFETCH(QString, back);
    // A day without a change of summer time in most places.
    const QDateTime at(QDate(2026, 11, 18), now);
    QCOMPARE(backAt(at, std::chrono::milliseconds(waitMs)), back);
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included below, after
// the class.
QTEST_GUILESS_MAIN(ServiceAnswerTest)
#include "tst_serviceanswer.moc"
