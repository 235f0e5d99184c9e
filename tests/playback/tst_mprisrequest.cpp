/*
 * Checks the functions in the mpris namespace that turn a volume, position or repeat state into
 * the value to send, and those that judge whether a text is a track link or an object path. QtTest
 * runs each _data slot first to fill a table, then the slot of the same name once per row. Rows
 * are fetched by column name, so names and types in both slots must agree. No state passes between
 * rows, and no fake Spotify is started.
 */
#include "playback/MprisRequest.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

// The numbers and names the requests to Spotify carry. What each request sends on the bus is
// covered against the fake Spotify in tst_player.
class MprisRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void setsVolumesInWholePercent_data();
    void setsVolumesInWholePercent();
    void setsPositionsInMicroseconds_data();
    void setsPositionsInMicroseconds();
    void togglesRepeatBetweenPlaylistAndNone_data();
    void togglesRepeatBetweenPlaylistAndNone();
    void acceptsOnlyTrackLinks_data();
    void acceptsOnlyTrackLinks();
    void recognisesObjectPaths_data();
    void recognisesObjectPaths();
};

// The volume is cut toward zero to a whole percent, then divided by 100: 37.9 becomes 37 and then
// 0.37, where rounding would give 0.38.
void MprisRequestTest::setsVolumesInWholePercent_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("fraction");
    QTest::newRow("37.9") << 37.9 << 0.37;
    QTest::newRow("80.9") << 80.9 << 0.8;
    QTest::newRow("100.0") << 100.0 << 1.0;
    QTest::newRow("0.4") << 0.4 << 0.0;
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("-0.4 toward zero") << -0.4 << 0.0;
    QTest::newRow("-3.7 toward zero") << -3.7 << -0.03;
    // Converting a double beyond int's range is undefined in C++, so the value has to stop at the
    // limit first: 2147483647 / 100.0 is 21474836.47.
    QTest::newRow("beyond int") << 1e12 << std::numeric_limits<int>::max() / 100.0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
}

void MprisRequestTest::setsVolumesInWholePercent()
{
    QFETCH(double, volume);
    QFETCH(double, fraction);
    QCOMPARE(mpris::volumeFraction(volume), fraction);
}

void MprisRequestTest::setsPositionsInMicroseconds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<std::optional<qint64>>("microseconds");
    // A cell's type must match its column exactly: std::optional(0) would be an optional int, so
    // the parameter makes each value a qint64 first.
    const auto at = [](qint64 value) { return std::optional(value); };
    QTest::newRow("0") << 0.0 << at(0);
    QTest::newRow("83") << 83.0 << at(83'000'000);
    QTest::newRow("83.25") << 83.25 << at(83'250'000);
    QTest::newRow("0.1") << 0.1 << at(100'000);
    QTest::newRow("one third") << 1.0 / 3 << at(333'333);
    // Positions are rounded, unlike volumes: 5e-7 s is 0.5 microseconds and gives 1, while 1e-7 s
    // is 0.1 and gives 0.
    QTest::newRow("half a microsecond rounds up") << 5e-7 << at(1);
    QTest::newRow("tiny") << 1e-7 << at(0);
    QTest::newRow("a day") << 86400.0 << at(86'400'000'000);
    QTest::newRow("negative") << -2.5 << at(-2'500'000);
    QTest::newRow("beyond 64 bits") << 1e300 << at(std::numeric_limits<qint64>::max());
    QTest::newRow("below 64 bits") << -1e300 << at(std::numeric_limits<qint64>::min());
    // NaN and infinity give an empty optional, which differs from position 0; a finite 1e300 is
    // held at the 64-bit limit instead.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << std::optional<qint64>();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << std::optional<qint64>();
}

void MprisRequestTest::setsPositionsInMicroseconds()
{
    QFETCH(double, seconds);
    QFETCH(std::optional<qint64>, microseconds);
    QCOMPARE(mpris::positionMicroseconds(seconds), microseconds);
}

void MprisRequestTest::togglesRepeatBetweenPlaylistAndNone_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::newRow("none") << u"None"_s << u"Playlist"_s;
    QTest::newRow("playlist") << u"Playlist"_s << u"None"_s;
    // Repeating one track counts as repeat being on, so the toggle turns it off; of these rows
    // only None leads to Playlist.
    QTest::newRow("track") << u"Track"_s << u"None"_s;
    QTest::newRow("nothing readable") << QString() << u"None"_s;
}

void MprisRequestTest::togglesRepeatBetweenPlaylistAndNone()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QCOMPARE(mpris::nextLoopStatus(current), next);
}

void MprisRequestTest::acceptsOnlyTrackLinks_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("track");
    QTest::newRow("track") << u"spotify:track:abc123"_s << true;
    QTest::newRow("mixed case") << u"spotify:track:4uLU6hMCjMI75M1A2tKUQC"_s << true;
    QTest::newRow("album") << u"spotify:album:abc123"_s << false;
    QTest::newRow("nothing after prefix") << u"spotify:track:"_s << false;
    QTest::newRow("hyphen") << u"spotify:track:abc-def"_s << false;
    QTest::newRow("quote") << u"spotify:track:abc\"def"_s << false;
    // A regular expression ending in $ also matches before a final line feed, so this row fails if
    // the pattern is anchored that way.
    QTest::newRow("trailing line feed") << u"spotify:track:abc\n"_s << false;
    QTest::newRow("leading space") << u" spotify:track:abc"_s << false;
    QTest::newRow("prefix inside") << u"xspotify:track:abc"_s << false;
    QTest::newRow("non-ASCII letter") << u"spotify:track:ábc"_s << false;
    QTest::newRow("web link") << u"https://open.spotify.com/track/abc"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void MprisRequestTest::acceptsOnlyTrackLinks()
{
    QFETCH(QString, uri);
    QFETCH(bool, track);
    QCOMPARE(mpris::isTrackUri(uri), track);
}

void MprisRequestTest::recognisesObjectPaths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("path");
    QTest::newRow("spotify track") << u"/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC"_s << true;
    // The root is the one object path that may end in a slash.
    QTest::newRow("root") << u"/"_s << true;
    // In tst_player, a seek with this older form of track id sends a relative Seek, while a path,
    // even one held in a string, goes into SetPosition.
    QTest::newRow("uri") << u"spotify:track:4uLU6hMCjMI75M1A2tKUQC"_s << false;
    QTest::newRow("trailing slash") << u"/com/spotify/"_s << false;
    QTest::newRow("double slash") << u"/com//spotify"_s << false;
    QTest::newRow("hyphen") << u"/com/spo-tify"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void MprisRequestTest::recognisesObjectPaths()
{
    QFETCH(QString, text);
    QFETCH(bool, path);
    QCOMPARE(mpris::isObjectPath(text), path);
}

QTEST_GUILESS_MAIN(MprisRequestTest)
#include "tst_mprisrequest.moc"
