/*
 * Checks the parts of a sign-in without a network: the form of the client ID, the fresh verifier,
 * challenge and state, the authorize URL, the reading of a request and the bytes of the replies.
 * SignInRequest::make() produces the values, of which challenge and state go into the URL;
 * Callback::read() later compares the state that comes back and sorts the request into Valid,
 * Invalid or Unusable, and Callback::reply() gives the page for the first two. Only the last test
 * touches global state, as it installs a translator for a moment.
 */
#include "websearch/Callback.h"
#include "websearch/SignInRequest.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// The values of one sign-in and the judging of the loopback request, as pure functions.
class SignInRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void clientIDs_data();
    void clientIDs();
    void freshValuesHaveTheirForms();
    void challengeIsBase64urlOfSha256();
    void authorizeUrlHasExactlySixItems();
    void callbacks_data();
    void callbacks();
    void repliesAreByteExact();
    void translatedRepliesAreSentAsUtf8();
};

void SignInRequestTest::clientIDs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("32 lower hex") << u"0123456789abcdef0123456789abcdef"_s << true;
    QTest::newRow("mixed case") << u"0123456789ABCDEFabcdef0123456789"_s << true;
    QTest::newRow("31 digits") << u"0123456789abcdef0123456789abcde"_s << false;
    QTest::newRow("33 digits") << u"0123456789abcdef0123456789abcdef0"_s << false;
    QTest::newRow("a g") << u"0123456789abcdefg123456789abcdef"_s << false;
    QTest::newRow("empty") << QString() << false;
    // A regular expression ending in $ would let this pass, since $ also matches before a final
    // line break. The check has to cover the whole text.
    QTest::newRow("trailing line break") << u"0123456789abcdef0123456789abcdef\n"_s << false;
    // The space takes the place of a digit, so the length is still 32 and only the character can
    // give it away.
    QTest::newRow("inner space") << u"0123456789abcdef 123456789abcdef"_s << false;
    QTest::newRow("full-width digits") << u"０123456789abcdef0123456789abcde"_s << false;
}

void SignInRequestTest::clientIDs()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isClientID(text), valid);
}

// Two requests for the same ID are made so that the random parts can be compared with each other.
void SignInRequestTest::freshValuesHaveTheirForms()
{
    const SignInRequest one = SignInRequest::make(u"id"_s);
    const SignInRequest two = SignInRequest::make(u"id"_s);
    QCOMPARE(one.clientID, u"id"_s);
    // 64 hex digits lie within the 43 to 128 characters that PKCE allows for a verifier.
    QVERIFY(QRegularExpression(u"^[0-9A-F]{64}$"_s).match(one.verifier).hasMatch());
    // A SHA-256 hash has 32 bytes. Base64 turns them into 43 characters plus one "=", which the
    // base64url form used here leaves out.
    QVERIFY(QRegularExpression(u"^[A-Za-z0-9_-]{43}$"_s).match(one.challenge).hasMatch());
    QCOMPARE(one.challenge, SignInRequest::challengeFor(one.verifier));
    // The form of a random UUID, version 4, in upper case and without braces: the third group
    // starts with 4 and the fourth with 8, 9, A or B.
    QVERIFY(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"_s)
            .match(one.state)
            .hasMatch());
    QVERIFY(one.verifier != two.verifier);
    QVERIFY(one.state != two.state);
    // The state travels openly through the browser. If the verifier were built from it, anyone who
    // saw the URL would know half of the verifier's 64 digits.
    QVERIFY(!one.verifier.contains(QString(one.state).remove(u'-')));
}

// A fixed pair guards the computation itself; comparing make() with challengeFor() alone would
// also pass if both were wrong in the same way. The hash is taken of the verifier's 64 characters,
// not of the 32 bytes they spell.
void SignInRequestTest::challengeIsBase64urlOfSha256()
{
    // Worked out with another SHA-256 and base64url implementation.
    QCOMPARE(
        SignInRequest::challengeFor(u"0123456789ABCDEF0123456789ABCDEFFEDCBA9876543210FEDCBA9876543210"_s),
        u"7yv1jHMDBLUh13rTynSmHyLHB9XnV8gGYlurtTgk-Ks"_s);
}

void SignInRequestTest::authorizeUrlHasExactlySixItems()
{
    const SignInRequest request = SignInRequest::make(u"0123456789abcdef0123456789abcdef"_s);
    // A base with a port of its own shows that authorizeUrl() keeps it and only adds the path and
    // the query.
    const QUrl url = request.authorizeUrl(QUrl(u"https://accounts.example:8443"_s));
    QCOMPARE(url.scheme(), u"https"_s);
    QCOMPARE(url.host(), u"accounts.example"_s);
    QCOMPARE(url.port(), 8443);
    QCOMPARE(url.path(), u"/authorize"_s);
    const QUrlQuery query(url);
    QCOMPARE(query.queryItems().size(), 6);
    QCOMPARE(query.queryItemValue(u"response_type"_s), u"code"_s);
    QCOMPARE(query.queryItemValue(u"client_id"_s), request.clientID);
    // Fully decoded, so it does not matter whether the colons and slashes were percent-encoded in
    // the URL.
    QCOMPARE(
        query.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded), u"http://127.0.0.1:43821/callback"_s);
    QCOMPARE(query.queryItemValue(u"code_challenge_method"_s), u"S256"_s);
    QCOMPARE(query.queryItemValue(u"code_challenge"_s), request.challenge);
    QCOMPARE(query.queryItemValue(u"state"_s), request.state);
    // The verifier is the secret half of the pair and belongs in the token request; in this URL it
    // would make the challenge worthless.
    QVERIFY(!url.toString().contains(request.verifier));
}

// The expected state is S-1 throughout. Unusable means that the path or the request itself does
// not fit, Invalid that the path fits but the state does not, and Valid that both fit, with or
// without a code.
void SignInRequestTest::callbacks_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hasCode");
    QTest::addColumn<QString>("code");

    const int unusable = Callback::Unusable, invalid = Callback::Invalid, valid = Callback::Valid;
    auto get = [](const QByteArray &target) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:43821\r\n\r\n";
    };

    QTest::newRow("state and code") << get("/callback?state=S-1&code=C") << valid << true << u"C"_s;
    QTest::newRow("code first") << get("/callback?code=C&state=S-1") << valid << true << u"C"_s;
    QTest::newRow("refused access") << get("/callback?error=access_denied&state=S-1") << valid << false
                                    << QString();
    // Values are decoded before they are compared: S%2D1 is S-1, and a%2Fb%20c becomes "a/b c".
    QTest::newRow("percent-encoded values")
        << get("/callback?state=S%2D1&code=a%2Fb%20c") << valid << true << u"a/b c"_s;
    // Form decoding would turn the plus into a space and spoil the code.
    QTest::newRow("plus stays a plus") << get("/callback?state=S-1&code=a+b") << valid << true << u"a+b"_s;
    QTest::newRow("first state counts")
        << get("/callback?state=S-1&state=X&code=C") << valid << true << u"C"_s;
    QTest::newRow("first code counts") << get("/callback?state=S-1&code=A&code=B") << valid << true << u"A"_s;
    // hasCode tells this row from the next one. QCOMPARE treats a null and an empty QString as
    // equal, so the code alone could not.
    QTest::newRow("empty code is a code") << get("/callback?state=S-1&code=") << valid << true << QString();
    QTest::newRow("code without value is none")
        << get("/callback?state=S-1&code") << valid << false << QString();
    QTest::newRow("any method") << QByteArray("POST /callback?state=S-1&code=C HTTP/1.1\r\n\r\n") << valid
                                << true << u"C"_s;
    // Neither an HTTP version nor a line end is required; the method and the target are enough.
    QTest::newRow("only the first line matters")
        << QByteArray("GET /callback?state=S-1&code=C") << valid << true << u"C"_s;

    // The code is read even when the state is wrong, so callers must look at the kind before they
    // use it.
    QTest::newRow("no state") << get("/callback?code=C") << invalid << true << u"C"_s;
    QTest::newRow("another state") << get("/callback?state=S-2&code=C") << invalid << true << u"C"_s;
    QTest::newRow("state in another case") << get("/callback?state=s-1&code=C") << invalid << true << u"C"_s;
    QTest::newRow("state a prefix") << get("/callback?state=S-&code=C") << invalid << true << u"C"_s;
    QTest::newRow("state longer") << get("/callback?state=S-12&code=C") << invalid << true << u"C"_s;
    QTest::newRow("state without value") << get("/callback?state&code=C") << invalid << true << u"C"_s;
    // Together with "first state counts" this shows that a later duplicate neither harms nor
    // rescues a request.
    QTest::newRow("second state right")
        << get("/callback?state=X&state=S-1&code=C") << invalid << true << u"C"_s;
    QTest::newRow("no query") << get("/callback") << invalid << false << QString();
    // What follows the # is not part of the query, so for the reader there is no state at all.
    QTest::newRow("state in the fragment") << get("/callback#state=S-1") << invalid << false << QString();

    QTest::newRow("icon") << get("/favicon.ico") << unusable << false << QString();
    QTest::newRow("trailing slash") << get("/callback/?state=S-1&code=C") << unusable << false << QString();
    QTest::newRow("path in another case")
        << get("/Callback?state=S-1&code=C") << unusable << false << QString();
    QTest::newRow("root") << get("/") << unusable << false << QString();
    // Split at single spaces, the second piece is empty, so there is no target to read.
    QTest::newRow("two spaces") << QByteArray("GET  /callback?state=S-1 HTTP/1.1\r\n\r\n") << unusable
                                << false << QString();
    QTest::newRow("one piece") << QByteArray("GET") << unusable << false << QString();
    QTest::newRow("empty") << QByteArray() << unusable << false << QString();
    // The blank after \xff also ends the escape; a hex digit directly after it would be taken as
    // part of the number.
    QTest::newRow("invalid UTF-8") << QByteArray("GET /callback?state=S-1\xff HTTP/1.1\r\n\r\n") << unusable
                                   << false << QString();
    QTest::newRow("bad percent escape")
        << get("/callback?state=S-1&code=%zz") << unusable << false << QString();
    // No blank follows the target, so the line break becomes part of it, unlike in the row that
    // simply ends after the code.
    QTest::newRow("line break in target")
        << QByteArray("GET /callback?state=S-1\r\n") << unusable << false << QString();
    QTest::newRow("absolute target elsewhere")
        << get("http://evil.example/callback?state=S-1") << unusable << false << QString();
}

void SignInRequestTest::callbacks()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, kind);
    QFETCH(bool, hasCode);
    QFETCH(QString, code);
    const Callback callback = Callback::read(chunk, u"S-1"_s);
    QCOMPARE(int(callback.kind), kind);
    // An unusable request has no values to rely on, so the false and the empty text in those rows
    // are only there to fill the columns.
    if (kind == Callback::Unusable)
        return;
    QCOMPARE(callback.hasCode, hasCode);
    QCOMPARE(callback.code, code);
}

void SignInRequestTest::repliesAreByteExact()
{
    // Content-Length must match the text exactly: 46 bytes here and 24 below. Too large a number
    // would leave the browser waiting for more, too small a one would cut the text.
    QCOMPARE(Callback::reply(Callback::Valid),
        QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 46\r\nConnection: close\r\n\r\n"
            "Return to Spotify Quillo to finish connecting."));
    QCOMPARE(Callback::reply(Callback::Invalid),
        QByteArray(
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 24\r\nConnection: "
            "close\r\n\r\nInvalid sign-in request."));
}

namespace {

// Puts every text of the Web search's context into a language beyond ASCII.
class Umlauts : public QTranslator
{
public:
    QString translate(const char *context, const char *text, const char *, int) const override
    {
        // A null string means "no translation" to Qt, so texts from other contexts keep their
        // source wording.
        return qstrcmp(context, "WebSearch") == 0 ? u"Zurück: "_s + QString::fromUtf8(text) : QString();
    }
    // A QTranslator with no file loaded calls itself empty, and installTranslator() returns false
    // for an empty one, which would fail the test at its first check.
    bool isEmpty() const override { return false; }
};

} // namespace

// The page's length is its bytes, not its characters, and the browser reads them as UTF-8.
void SignInRequestTest::translatedRepliesAreSentAsUtf8()
{
    Umlauts translation;
    QVERIFY(QCoreApplication::installTranslator(&translation));
    // Both replies are made while the translator is installed and compared after its removal,
    // because a failing QCOMPARE returns at once and would skip the removal.
    const QByteArray valid = Callback::reply(Callback::Valid);
    const QByteArray invalid = Callback::reply(Callback::Invalid);
    QCoreApplication::removeTranslator(&translation);

    // "Zurück: " has 8 characters but 9 bytes, as ü takes two in UTF-8, so 46 + 9 gives 55 and,
    // below, 24 + 9 gives 33. Counting characters would give 54 and cut off the full stop. Unlike
    // the ASCII replies above, these name their charset.
    QCOMPARE(valid,
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 55\r\nConnection: "
        "close\r\n\r\n"
            + u"Zurück: Return to Spotify Quillo to finish connecting."_s.toUtf8());
    QCOMPARE(invalid,
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 33\r\n"
        "Connection: close\r\n\r\n"
            + u"Zurück: Invalid sign-in request."_s.toUtf8());
}

QTEST_GUILESS_MAIN(SignInRequestTest)
#include "tst_signinrequest.moc"
