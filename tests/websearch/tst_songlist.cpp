/*
 * Puts search replies through the program's own JSON reader into the result list's model and reads
 * the rows back by role, the way a view does. songsOf() wraps a test's items into a complete reply
 * and parses it, replace() hands the songs to the model, and column() collects one role from top
 * to bottom. Where rows are replaced under a QAbstractItemModelTester, it watches the model's
 * signals meanwhile. Signal spies then count resets and count changes, which a bound view depends
 * on to refresh neither too rarely nor too often.
 */
#include "websearch/Records.h"
#include "websearch/SongList.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The result list's model, filled from search replies as the Web API sends them.
class SongListTest : public QObject
{
    Q_OBJECT

private slots:
    void showsEachSongAsItsRowSays_data();
    void showsEachSongAsItsRowSays();
    void replacingKeepsTheModelSound();
    void countNotifiesOnlyWhenItChanges();
};

namespace {

// The items go in as raw text between the brackets, so several songs need commas between them and
// empty input makes an empty array. A reply the reader turns down gives an empty list, so a slip
// in a test's JSON shows later as a wrong count.
QList<Song> songsOf(const QByteArray &items)
{
    const Reading<SearchResponse> reading = readSearchResponse(R"({"tracks":{"items":[)" + items + "]}}");
    const auto *response = std::get_if<SearchResponse>(&reading);
    return response ? response->tracks.items : QList<Song>();
}

// One column of the model, row by row.
QStringList column(const SongList &list, SongList::Role role)
{
    // An invalid QVariant becomes an empty string here, so a cell without a value compares equal
    // to QString().
    QStringList values;
    for (int row = 0; row < list.rowCount(); ++row)
        values.append(list.data(list.index(row), role).toString());
    return values;
}

} // namespace

void SongListTest::showsEachSongAsItsRowSays_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("artists");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QStringList>("uris");

    QTest::newRow("none") << QByteArray() << QStringList() << QStringList() << QStringList() << QStringList();
    QTest::newRow("one artist, one image")
        << QByteArray(R"({"id":"a","name":"One","uri":"spotify:track:a","artists":[{"name":"Daft Punk"}],)"
                      R"("album":{"images":[{"url":"https://i/a"}]}})")
        << QStringList{u"One"_s} << QStringList{u"Daft Punk"_s} << QStringList{u"https://i/a"_s}
        << QStringList{u"spotify:track:a"_s};
    // The service lists an album's pictures largest first; the 40-point cover takes the smallest.
    QTest::newRow("three artists, three images")
        << QByteArray(
               R"({"id":"b","name":"Get Lucky","uri":"spotify:track:b","artists":[{"name":"Daft Punk"},)"
               R"({"name":"Pharrell Williams"},{"name":"Nile Rodgers"}],"album":{"images":[)"
               R"({"url":"https://i/640"},{"url":"https://i/300"},{"url":"https://i/64"}]}})")
        << QStringList{u"Get Lucky"_s} << QStringList{u"Daft Punk, Pharrell Williams, Nile Rodgers"_s}
        << QStringList{u"https://i/64"_s} << QStringList{u"spotify:track:b"_s};
    // A song without artists or pictures still gets its row, with empty text in both columns.
    // QString() compares equal to an empty string, so null and empty are not told apart.
    QTest::newRow("no artists, no images") << QByteArray(
        R"({"id":"c","name":"Bare","uri":"spotify:track:c","artists":[],"album":{"images":[]}})")
                                           << QStringList{u"Bare"_s} << QStringList{QString()}
                                           << QStringList{QString()} << QStringList{u"spotify:track:c"_s};
    // Zed stays before Ay, which shows that the model does not sort. Four items with two nulls
    // give two rows, and an artist with an empty name gives an empty artists text.
    QTest::newRow("service's order, nulls skipped")
        << QByteArray(R"(null,{"id":"z","name":"Zed","uri":"spotify:track:z","artists":[{"name":"Z"}],)"
                      R"("album":{"images":[]}},null,{"id":"a","name":"Ay","uri":"spotify:track:a",)"
                      R"("artists":[{"name":""}],"album":{"images":[{"url":"https://i/a"}]}})")
        << QStringList{u"Zed"_s, u"Ay"_s} << QStringList{u"Z"_s, QString()}
        << QStringList{QString(), u"https://i/a"_s}
        << QStringList{u"spotify:track:z"_s, u"spotify:track:a"_s};
}

void SongListTest::showsEachSongAsItsRowSays()
{
    QFETCH(QByteArray, items);
    QFETCH(QStringList, names);
    QFETCH(QStringList, artists);
    QFETCH(QStringList, images);
    QFETCH(QStringList, uris);

    SongList list;
    // The tester has to be attached before replace(), since it checks the signals as they come. In
    // QtTest mode an inconsistency counts as a failure of the running test.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.replace(songsOf(items));
    // Both ways of asking for the size must agree with the expected rows.
    QCOMPARE(list.count(), names.size());
    QCOMPARE(list.rowCount(), names.size());
    QCOMPARE(column(list, SongList::NameRole), names);
    QCOMPARE(column(list, SongList::ArtistsRole), artists);
    QCOMPARE(column(list, SongList::ImageRole), images);
    QCOMPARE(column(list, SongList::UriRole), uris);
    // What a delegate reads by the role names.
    const QHash<int, QByteArray> roles = list.roleNames();
    QCOMPARE(roles.value(SongList::NameRole), "name");
    QCOMPARE(roles.value(SongList::ArtistsRole), "artists");
    QCOMPARE(roles.value(SongList::ImageRole), "image");
    QCOMPARE(roles.value(SongList::UriRole), "uri");
}

void SongListTest::replacingKeepsTheModelSound()
{
    const QByteArray song
        = R"({"id":"a","name":"One","uri":"spotify:track:a","artists":[],"album":{"images":[]}})";
    SongList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&list, &SongList::modelReset);
    // Three songs, then one, then none: the model grows, shrinks and empties, and each step must
    // be announced by exactly one reset.
    list.replace(songsOf(song + ',' + song + ',' + song));
    list.replace(songsOf(song));
    list.replace({});
    QCOMPARE(resets.size(), 3);
    QCOMPARE(list.rowCount(), 0);
    // With no rows left, index(0) is an invalid index, and data() must answer it with an invalid
    // QVariant.
    QVERIFY(!list.data(list.index(0), SongList::NameRole).isValid());
    QCOMPARE(list.rowCount(list.index(0)), 0);
}

void SongListTest::countNotifiesOnlyWhenItChanges()
{
    const QByteArray one
        = R"({"id":"a","name":"One","uri":"spotify:track:a","artists":[],"album":{"images":[]}})";
    const QByteArray two
        = R"({"id":"b","name":"Two","uri":"spotify:track:b","artists":[],"album":{"images":[]}})";
    SongList list;
    QSignalSpy counts(&list, &SongList::countChanged);
    QSignalSpy resets(&list, &SongList::modelReset);
    // Replacing nothing with nothing is no change, so neither signal may come.
    list.replace({});
    QCOMPARE(counts.size(), 0);
    QCOMPARE(resets.size(), 0);
    list.replace(songsOf(one));
    QCOMPARE(counts.size(), 1);
    // Another song in place of the one: the rows change, the count does not.
    list.replace(songsOf(two));
    QCOMPARE(counts.size(), 1);
    // One reset for each of the two songs; the empty replacement at the start added none.
    QCOMPARE(resets.size(), 2);
    QCOMPARE(column(list, SongList::NameRole), QStringList{u"Two"_s});
    // Going from one song to none changes the count again, which makes the second notification.
    list.replace({});
    QCOMPARE(counts.size(), 2);
}

// The model needs no window system, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(SongListTest)
#include "tst_songlist.moc"
