/*
 * Passes JSON bodies to readSearchResponse and readToken and examines the variant each returns,
 * which holds either the parsed record or a Problem. One test walks through a full reply field by
 * field, and two tables then vary one rule per row, mostly with a single defect in an otherwise
 * good body. The last test pins the wording of the errors, which the table tests leave open.
 */
#include "websearch/Records.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Reads JSON replies by the records' rules: types checked, unknown keys ignored at every level,
// one violation anywhere fails the whole reply.
class RecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void readsASearchReply();
    // Qt Test pairs a test with the slot of the same name plus _data and runs it once per row
    // added there, so both must be renamed together.
    void searchReplyRules_data();
    void searchReplyRules();
    void tokenRules_data();
    void tokenRules();
    void errorsNameTheFieldButNoValue();
};

namespace {

// The first song has unknown keys at each level, from the top object down to an image; the second
// has empty lists for artists and images.
const QByteArray twoSongs = R"({
  "tracks": {
    "href": "ignored", "total": 2,
    "items": [
      {"id": "a1", "name": "First", "uri": "spotify:track:a1", "popularity": 5,
       "artists": [{"name": "Ann", "id": "x"}, {"name": "Bo"}],
       "album": {"name": "ignored", "images": [{"url": "https://i/1", "height": 640}, {"url": "https://i/2"}]}},
      {"id": "b2", "name": "Second", "uri": "spotify:track:b2", "artists": [], "album": {"images": []}}
    ]
  },
  "extra": {"deep": [1, 2]}
})";

} // namespace

void RecordsTest::readsASearchReply()
{
    const auto reading = readSearchResponse(twoSongs);
    const auto *response = std::get_if<SearchResponse>(&reading);
    // get_if gives null when the variant holds a Problem, and QVERIFY then leaves the test before
    // the pointer is used.
    QVERIFY(response);
    const QList<Song> &songs = response->tracks.items;
    // Checked before any indexing: a failed comparison returns, so songs[1] is never reached in a
    // shorter list.
    QCOMPARE(songs.size(), 2);
    QCOMPARE(songs[0].id, u"a1"_s);
    QCOMPARE(songs[0].name, u"First"_s);
    QCOMPARE(songs[0].uri, u"spotify:track:a1"_s);
    QCOMPARE(songs[0].artists.size(), 2);
    QCOMPARE(songs[0].artists[0].name, u"Ann"_s);
    QCOMPARE(songs[0].artists[1].name, u"Bo"_s);
    QCOMPARE(songs[0].album.images.size(), 2);
    QCOMPARE(songs[0].album.images[0].url, u"https://i/1"_s);
    QCOMPARE(songs[0].album.images[1].url, u"https://i/2"_s);
    QCOMPARE(songs[1].id, u"b2"_s);
    // An empty list is a valid value, unlike a missing one.
    QVERIFY(songs[1].artists.isEmpty());
    QVERIFY(songs[1].album.images.isEmpty());
}

void RecordsTest::searchReplyRules_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("songs"); // -1: the reply fails

    // A complete item to put beside a broken one: a reader that merely dropped the broken item
    // would report 1 song, where the row demands failure.
    const QByteArray good
        = R"({"id":"i","name":"n","uri":"u","artists":[{"name":"a"}],"album":{"images":[{"url":"p"}]}})";
    // The items go in verbatim, so a row can also place a bare null or number in the list.
    auto reply = [](const QByteArray &items) { return R"({"tracks":{"items":[)" + items + "]}}"; };

    // An empty result is a success with 0 songs, distinct from the -1 of a failed reply.
    QTest::newRow("no items") << QByteArray(R"({"tracks":{"items":[]}})") << 0;
    QTest::newRow("three good items") << reply(good + ',' + good + ',' + good) << 3;
    QTest::newRow("unknown keys everywhere")
        << QByteArray(R"({"x":1,"tracks":{"y":null,"items":[{"id":"i","name":"n","uri":"u","z":[],)"
                      R"("artists":[{"name":"a","w":{}}],"album":{"v":0,"images":[{"url":"p","h":1}]}}]}})")
        << 1;
    QTest::newRow("one item without album")
        << reply(good + R"(,{"id":"i","name":"n","uri":"u","artists":[]})") << -1;
    // Null does not satisfy a required field, although a null entry in the items list is tolerated
    // further down.
    QTest::newRow("one item with null id")
        << reply(good + R"(,{"id":null,"name":"n","uri":"u","artists":[],"album":{"images":[]}})") << -1;
    // A number is not converted to text.
    QTest::newRow("numeric id") << reply(
        R"({"id":7,"name":"n","uri":"u","artists":[],"album":{"images":[]}})")
                                << -1;
    QTest::newRow("artist name missing")
        << reply(R"({"id":"i","name":"n","uri":"u","artists":[{}],"album":{"images":[]}})") << -1;
    QTest::newRow("artist not an object")
        << reply(R"({"id":"i","name":"n","uri":"u","artists":["a"],"album":{"images":[]}})") << -1;
    QTest::newRow("image url a number")
        << reply(R"({"id":"i","name":"n","uri":"u","artists":[],"album":{"images":[{"url":1}]}})") << -1;
    // An empty object must not pass for an empty list; the album row below tests the reverse.
    QTest::newRow("artists not a list")
        << reply(R"({"id":"i","name":"n","uri":"u","artists":{},"album":{"images":[]}})") << -1;
    QTest::newRow("album a list") << reply(R"({"id":"i","name":"n","uri":"u","artists":[],"album":[]})")
                                  << -1;
    QTest::newRow("item a number") << reply(good + ",7") << -1;
    // Four entries, two of them null, leave 2 songs.
    QTest::newRow("null items are skipped") << reply("null," + good + ",null," + good) << 2;
    QTest::newRow("only null items") << reply("null,null") << 0;
    // Skipping the null must not end the checks: the item after it lacks its album and still fails
    // the reply.
    QTest::newRow("a null item does not excuse a bad one")
        << reply(R"(null,{"id":"i","name":"n","uri":"u","artists":[]})") << -1;
    // Missing and null items both fail; only a real list, even an empty one, is accepted.
    QTest::newRow("items missing") << QByteArray(R"({"tracks":{}})") << -1;
    QTest::newRow("items null") << QByteArray(R"({"tracks":{"items":null}})") << -1;
    QTest::newRow("tracks missing") << QByteArray(R"({"albums":{"items":[]}})") << -1;
    // The reply inside the list would be valid by itself, but it is not unwrapped.
    QTest::newRow("top level a list") << QByteArray(R"([{"tracks":{"items":[]}}])") << -1;
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << -1;
    QTest::newRow("empty body") << QByteArray() << -1;
    // Removes the closing "]}}", leaving the list and both outer objects open after a complete
    // item.
    QTest::newRow("cut off") << reply(good).chopped(3) << -1;
}

void RecordsTest::searchReplyRules()
{
    QFETCH(QByteArray, body);
    QFETCH(int, songs);
    const auto reading = readSearchResponse(body);
    // Only the domain and the presence of a description are checked here, so these rows do not
    // depend on the wording.
    if (songs < 0) {
        const auto *error = std::get_if<Problem>(&reading);
        QVERIFY(error);
        QCOMPARE(error->domain, u"Quillo"_s);
        QVERIFY(!error->description.isEmpty());
        return;
    }
    const auto *response = std::get_if<SearchResponse>(&reading);
    QVERIFY(response);
    QCOMPARE(response->tracks.items.size(), songs);
}

void RecordsTest::tokenRules_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<qint64>("expiresIn");
    QTest::addColumn<QString>("refresh"); // null: absent

    QTest::newRow("full") << QByteArray(
        R"({"access_token":"A","token_type":"Bearer","expires_in":3600,"refresh_token":"R","scope":""})")
                          << true << qint64(3600) << u"R"_s;
    QTest::newRow("no refresh token")
        << QByteArray(R"({"access_token":"A","token_type":"Bearer","expires_in":3600})") << true
        << qint64(3600) << QString();
    // Null counts as absent for this optional field, so the expected value is a null QString.
    QTest::newRow("null refresh token")
        << QByteArray(R"({"access_token":"A","token_type":"Bearer","expires_in":60,"refresh_token":null})")
        << true << qint64(60) << QString();
    // u""_s is empty but not null, which is how this row asks for a token that is present and
    // empty.
    QTest::newRow("empty refresh token is present")
        << QByteArray(R"({"access_token":"A","token_type":"x","expires_in":1,"refresh_token":""})") << true
        << qint64(1) << u""_s;
    // The reader checks the type, not the range, and passes the value on unchanged.
    QTest::newRow("negative lifetime")
        << QByteArray(R"({"access_token":"A","token_type":"x","expires_in":-5})") << true << qint64(-5)
        << QString();
    // This is 2^53 + 1, the first positive whole number a double cannot hold. Read through a
    // double it would come back as 9007199254740992.
    QTest::newRow("large lifetime") << QByteArray(
        R"({"access_token":"A","token_type":"x","expires_in":9007199254740993})")
                                    << true << qint64(9007199254740993) << QString();
    // In rows that must fail, the lifetime and refresh columns are fillers: the test returns
    // before comparing them.
    QTest::newRow("lifetime as text")
        << QByteArray(R"({"access_token":"A","token_type":"x","expires_in":"3600"})") << false << qint64(0)
        << QString();
    // Neither rounded nor cut to 3600.
    QTest::newRow("fractional lifetime")
        << QByteArray(R"({"access_token":"A","token_type":"x","expires_in":3600.5})") << false << qint64(0)
        << QString();
    // A whole number in value, but far above the largest qint64, about 9.2e18, so it must fail
    // instead of wrapping or being clamped.
    QTest::newRow("lifetime beyond 64 bits")
        << QByteArray(R"({"access_token":"A","token_type":"x","expires_in":1e30})") << false << qint64(0)
        << QString();
    QTest::newRow("lifetime a boolean")
        << QByteArray(R"({"access_token":"A","token_type":"x","expires_in":true})") << false << qint64(0)
        << QString();
    // Optional means absent or null; a value of another type still fails the whole reply.
    QTest::newRow("refresh token a number")
        << QByteArray(R"({"access_token":"A","token_type":"x","expires_in":1,"refresh_token":5})") << false
        << qint64(0) << QString();
    // The type is required even though tokenRules never looks at its value.
    QTest::newRow("no token type") << QByteArray(R"({"access_token":"A","expires_in":1})") << false
                                   << qint64(0) << QString();
    QTest::newRow("null access token")
        << QByteArray(R"({"access_token":null,"token_type":"x","expires_in":1})") << false << qint64(0)
        << QString();
    QTest::newRow("error reply") << QByteArray(R"({"error":"invalid_grant"})") << false << qint64(0)
                                 << QString();
    QTest::newRow("a string") << QByteArray(R"("token")") << false << qint64(0) << QString();
}

void RecordsTest::tokenRules()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, reads);
    QFETCH(qint64, expiresIn);
    QFETCH(QString, refresh);
    const auto reading = readToken(body);
    const auto *token = std::get_if<Token>(&reading);
    // Works in both directions: a body that should fail but reads is as much an error as the
    // reverse.
    QCOMPARE(token != nullptr, reads);
    if (!token)
        return;
    // Each row that reads uses "A" as its access token, so the value needs no column; a new row
    // has to keep to that.
    QCOMPARE(token->access_token, u"A"_s);
    QCOMPARE(token->expires_in, expiresIn);
    // Tells absent from empty: a null QString expects no value, an empty one expects a value that
    // is empty.
    QCOMPARE(token->refresh_token.has_value(), !refresh.isNull());
    if (!refresh.isNull())
        QCOMPARE(*token->refresh_token, refresh);
}

void RecordsTest::errorsNameTheFieldButNoValue()
{
    // The first image is good and the second is an empty object, so the path has to point to
    // images[1], counting from 0.
    const auto song = readSearchResponse(
        R"({"tracks":{"items":[{"id":"i","name":"n","uri":"u","artists":[],"album":{"images":[{"url":"p"},{}]}}]}})");
    QCOMPARE(std::get<Problem>(song).description,
        u"Spotify sent a reply that could not be read: tracks.items[0].album.images[1].url is missing."_s);

    // One marker sits in a valid field and one in the field that fails, so a message quoting
    // either value would show it.
    const auto token
        = readToken(R"({"access_token":"SECRET-ACCESS","token_type":"x","expires_in":"SECRET-LIFETIME"})");
    const QString description = std::get<Problem>(token).description;
    QCOMPARE(
        description, u"Spotify sent a reply that could not be read: expires_in is not a whole number."_s);
    // Already implied by the exact text above, but this keeps the rule in force if that wording is
    // changed.
    QVERIFY(!description.contains(u"SECRET"_s));
}

// No application object is created, so a test added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(RecordsTest)
#include "tst_records.moc"
