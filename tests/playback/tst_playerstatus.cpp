/*
 * Checks how PlayerStatus turns a map of media player properties into a status, and which address
 * it gives for a reported piece of artwork. Each test is a pair: a _data function fills a table,
 * and Qt Test then runs the function of the same name once for every row, which fetches its
 * columns by name. The largest table starts from one complete property map and the status expected
 * of it. Most of its rows change a copy of either or both, so that a row spells out only what sets
 * it apart.
 */
#include "playback/PlayerStatus.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

// Lets QCOMPARE show both statuses whole when they differ.
char *toString(const PlayerStatus &s)
{
    // The three texts go in through one call, so a title that contains "%2" is not filled with the
    // artist. Seventeen significant digits tell any two different doubles apart, so even a
    // mismatch in the last bit shows up in the output.
    return QTest::toString(QStringLiteral("{title %1, artist %2, artwork %3, playing %4, position %5, "
                                          "duration %6, volume %7, shuffle %8, repeat %9}")
            .arg(s.title, s.artist, s.artwork)
            .arg(s.playing)
            .arg(s.position, 0, 'g', 17)
            .arg(s.duration, 0, 'g', 17)
            .arg(s.volume, 0, 'g', 17)
            .arg(s.offersShuffle)
            .arg(s.offersRepeat));
}

// Qt Test finds the tests through the meta-object, so they have to be private slots, and a table
// function must carry its test's name followed by _data to be paired with it.
class PlayerStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void readsThePlayersProperties_data();
    void readsThePlayersProperties();
    void tellsWhichSwitchesThePlayerOffers_data();
    void tellsWhichSwitchesThePlayerOffers();
    void fetchesArtWhereItIs_data();
    void fetchesArtWhereItIs();
};

void PlayerStatusTest::readsThePlayersProperties_data()
{
    // Each row must stream its values in this column order and with exactly these types, or Qt
    // Test stops at the row.
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<PlayerStatus>("status");

    const QVariantMap metadata{
        {u"mpris:trackid"_s, u"/com/spotify/track/abc"_s},
        {u"mpris:length"_s, qlonglong(330'000'000)},
        {u"xesam:title"_s, u"Harbour Lights"_s},
        {u"xesam:artist"_s, QStringList{u"The Quiet Rooms"_s}},
        {u"mpris:artUrl"_s, u"https://i.scdn.co/image/a"_s},
    };
    // The metadata is a map inside this map, so a row that alters one of its entries has to put a
    // whole changed metadata map back under "Metadata".
    const QVariantMap playing{
        {u"PlaybackStatus"_s, u"Playing"_s},
        {u"Metadata"_s, metadata},
        {u"Position"_s, qlonglong(12'500'000)},
        {u"Volume"_s, 0.37},
    };
    // Takes the map by value, so the shared original stays as it is for later rows. An existing
    // key has its value replaced.
    const auto with = [](QVariantMap map, const QString &key, const QVariant &value) {
        map.insert(key, value);
        return map;
    };
    const auto without = [](QVariantMap map, const QString &key) {
        map.remove(key);
        return map;
    };
    // Neither switch is among the properties above.
    PlayerStatus base;
    base.offersShuffle = false;
    base.offersRepeat = false;
    // Starts from a copy of base, so each status built here expects both switches to be off.
    const auto status = [base](const QString &title, const QString &artist, const QString &artwork,
                            bool playing, double position, double duration, double volume) {
        PlayerStatus status = base;
        status.title = title;
        status.artist = artist;
        status.artwork = artwork;
        status.playing = playing;
        status.position = position;
        status.duration = duration;
        status.volume = volume;
        return status;
    };
    const PlayerStatus expected = status(
        u"Harbour Lights"_s, u"The Quiet Rooms"_s, u"https://i.scdn.co/image/a"_s, true, 12.5, 330, 37);
    // Hands the change a copy of the expected status by reference; the shared one is left alone.
    const auto differing = [&](auto change) {
        PlayerStatus status = expected;
        change(status);
        return status;
    };
    // The title expected when the player names none that can be used.
    const QString untitled = u"Ready when you are"_s;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    QTest::newRow("playing") << playing << expected;
    QTest::newRow("paused") << with(playing, u"PlaybackStatus"_s, u"Paused"_s)
                            << differing([](PlayerStatus &s) { s.playing = false; });
    // The metadata and position are still in the map here, yet none of the track may show; only
    // the volume of 37 is kept.
    QTest::newRow("stopped") << with(playing, u"PlaybackStatus"_s, u"Stopped"_s)
                             << status(untitled, QString(), QString(), false, 0, 1, 37);
    // The length must be accepted as a signed integer, an unsigned integer or a double, with the
    // same result.
    QTest::newRow("length as uint64")
        << with(playing, u"Metadata"_s, with(metadata, u"mpris:length"_s, qulonglong(330'000'000)))
        << expected;
    QTest::newRow("length as double")
        << with(playing, u"Metadata"_s, with(metadata, u"mpris:length"_s, 330'000'000.0)) << expected;
    // 3'600'999 microseconds are 3600.999 milliseconds; the fraction is cut off to give 3600, thus
    // 3.6 seconds. Rounding would give 3.601.
    QTest::newRow("length in whole milliseconds")
        << with(playing, u"Metadata"_s, with(metadata, u"mpris:length"_s, qlonglong(3'600'999)))
        << differing([](PlayerStatus &s) { s.duration = 3.6; });
    QTest::newRow("several artists") << with(
        playing, u"Metadata"_s, with(metadata, u"xesam:artist"_s, QStringList{u"A"_s, u"B"_s, u"C"_s}))
                                     << differing([](PlayerStatus &s) { s.artist = u"A, B, C"_s; });
    QTest::newRow("artists as a variant list")
        << with(playing, u"Metadata"_s, with(metadata, u"xesam:artist"_s, QVariantList{u"A"_s, u"B"_s}))
        << differing([](PlayerStatus &s) { s.artist = u"A, B"_s; });
    QTest::newRow("artist as one text")
        << with(playing, u"Metadata"_s, with(metadata, u"xesam:artist"_s, u"Solo"_s))
        << differing([](PlayerStatus &s) { s.artist = u"Solo"_s; });
    // Playing state, position and volume lie outside the metadata, so they survive its absence.
    QTest::newRow("no metadata yet") << without(playing, u"Metadata"_s)
                                     << status(untitled, QString(), QString(), true, 12.5, 1, 37);
    QTest::newRow("no title") << with(playing, u"Metadata"_s, without(metadata, u"xesam:title"_s))
                              << differing([untitled](PlayerStatus &s) { s.title = untitled; });
    QTest::newRow("no length") << with(playing, u"Metadata"_s, without(metadata, u"mpris:length"_s))
                               << differing([](PlayerStatus &s) { s.duration = 1; });
    QTest::newRow("no position") << without(playing, u"Position"_s)
                                 << differing([](PlayerStatus &s) { s.position = 0; });
    QTest::newRow("no volume") << without(playing, u"Volume"_s)
                               << differing([](PlayerStatus &s) { s.volume = 50; });
    // 0.375 is exact in binary, so this is a true tie at 37.5, and it must go up to 38.
    QTest::newRow("volume rounds") << with(playing, u"Volume"_s, 0.375)
                                   << differing([](PlayerStatus &s) { s.volume = 38; });
    QTest::newRow("full volume") << with(playing, u"Volume"_s, 1.0)
                                 << differing([](PlayerStatus &s) { s.volume = 100; });
    // 1e8 as a percentage is 1e10, more than a 32-bit integer can hold. The result is the 50 of a
    // missing volume, not a cap at 100.
    QTest::newRow("volume beyond 32 bits")
        << with(playing, u"Volume"_s, 1e8) << differing([](PlayerStatus &s) { s.volume = 50; });
    QTest::newRow("volume not a number")
        << with(playing, u"Volume"_s, nan) << differing([](PlayerStatus &s) { s.volume = 50; });
    // Unlike a stopped player, one that gives no status keeps its track and position, and merely
    // counts as not playing.
    QTest::newRow("no playback status")
        << without(playing, u"PlaybackStatus"_s) << differing([](PlayerStatus &s) { s.playing = false; });
    QTest::newRow("nothing at all") << QVariantMap()
                                    << status(untitled, QString(), QString(), false, 0, 1, 50);
    // A quarter of a second still gives 1, so 1 is the lower bound of the duration as well as its
    // value when the length is missing.
    QTest::newRow("short track") << with(
        playing, u"Metadata"_s, with(metadata, u"mpris:length"_s, qlonglong(250'000)))
                                 << differing([](PlayerStatus &s) { s.duration = 1; });
    QTest::newRow("negative length") << with(
        playing, u"Metadata"_s, with(metadata, u"mpris:length"_s, qlonglong(-5'000'000)))
                                     << differing([](PlayerStatus &s) { s.duration = 1; });
    QTest::newRow("length not a number")
        << with(playing, u"Metadata"_s, with(metadata, u"mpris:length"_s, nan))
        << differing([](PlayerStatus &s) { s.duration = 1; });
    // The position keeps its microseconds, whereas the length is cut to whole milliseconds.
    QTest::newRow("fractional position") << with(playing, u"Position"_s, qlonglong(1'234'567))
                                         << differing([](PlayerStatus &s) { s.position = 1.234567; });
    QTest::newRow("position as int32") << with(playing, u"Position"_s, qint32(2'000'000))
                                       << differing([](PlayerStatus &s) { s.position = 2; });
    QTest::newRow("position not a number")
        << with(playing, u"Position"_s, nan) << differing([](PlayerStatus &s) { s.position = 0; });
    QTest::newRow("position infinite")
        << with(playing, u"Position"_s, infinity) << differing([](PlayerStatus &s) { s.position = 0; });
    // QVariant could convert several of these, such as the text "12.5" to a number or 42 to a
    // title. The expected status equals that of an empty map, so values count only when they
    // already have a fitting type.
    QTest::newRow("values of the wrong kind") << QVariantMap{{u"PlaybackStatus"_s, true},
        {u"Metadata"_s,
            QVariantMap{{u"xesam:title"_s, 42}, {u"xesam:artist"_s, false}, {u"mpris:artUrl"_s, 7},
                {u"mpris:length"_s, u"225000000"_s}}},
        {u"Position"_s, u"12.5"_s}, {u"Volume"_s, u"0.64"_s}}
                                              << status(untitled, QString(), QString(), false, 0, 1, 50);
    QTest::newRow("metadata of the wrong kind") << with(playing, u"Metadata"_s, u"Harbour Lights"_s)
                                                << status(untitled, QString(), QString(), true, 12.5, 1, 37);

    // An episode names no artist and its show as the album; the show takes the artist's place.
    QVariantMap episode
        = with(metadata, u"mpris:trackid"_s, u"/com/spotify/episode/2pYkZfjtXhPPKbvuNBcfzz"_s);
    // A list holding one empty name, which differs from the empty list tried further down; both
    // must count as no artist.
    episode.insert(u"xesam:artist"_s, QStringList{QString()});
    episode.insert(u"xesam:album"_s, u"The Late Hours"_s);
    QTest::newRow("episode") << with(playing, u"Metadata"_s, episode)
                             << differing([](PlayerStatus &s) { s.artist = u"The Late Hours"_s; });
    // The same episode with its id spelled with colons instead of slashes; it has to be recognised
    // as an episode too.
    QTest::newRow("episode of an older client")
        << with(playing, u"Metadata"_s,
               with(episode, u"mpris:trackid"_s, u"spotify:episode:2pYkZfjtXhPPKbvuNBcfzz"_s))
        << differing([](PlayerStatus &s) { s.artist = u"The Late Hours"_s; });
    QTest::newRow("episode without artists")
        << with(playing, u"Metadata"_s, with(episode, u"xesam:artist"_s, QStringList()))
        << differing([](PlayerStatus &s) { s.artist = u"The Late Hours"_s; });
    // The show is only a fallback: an artist that is named wins over it.
    QTest::newRow("episode with a host named")
        << with(playing, u"Metadata"_s, with(episode, u"xesam:artist"_s, QStringList{u"Host"_s}))
        << differing([](PlayerStatus &s) { s.artist = u"Host"_s; });
    QTest::newRow("episode without a show")
        << with(playing, u"Metadata"_s, with(episode, u"xesam:album"_s, QString()))
        << differing([](PlayerStatus &s) { s.artist = QString(); });
    // Has the same gaps as the episode but a track's id, so it is the id that decides whether the
    // album may stand in for the artist.
    QTest::newRow("track without artists keeps its album to itself") << with(playing, u"Metadata"_s,
        with(with(metadata, u"xesam:artist"_s, QStringList{QString()}), u"xesam:album"_s,
            u"Low Tide"_s)) << differing([](PlayerStatus &s) { s.artist = QString(); });
    // The blank name is dropped before joining, so no empty place is left between the commas.
    QTest::newRow("blank names among artists") << with(
        playing, u"Metadata"_s, with(metadata, u"xesam:artist"_s, QStringList{u"A"_s, u" "_s, u"B"_s}))
                                               << differing([](PlayerStatus &s) { s.artist = u"A, B"_s; });
    // An advert keeps the title it reports and gets no artist or artwork, while its length is read
    // as usual: 30'000'000 becomes 30.
    QVariantMap advert
        = with(metadata, u"mpris:trackid"_s, u"/com/spotify/ad/0f3a1c0b7f2e4f3e9a1d4b5c6d7e8f90"_s);
    advert.insert(u"xesam:title"_s, u"Spotify"_s);
    advert.insert(u"xesam:artist"_s, QStringList{QString()});
    advert.insert(u"xesam:album"_s, QString());
    advert.insert(u"mpris:artUrl"_s, QString());
    advert.insert(u"mpris:length"_s, qulonglong(30'000'000));
    QTest::newRow("advert") << with(playing, u"Metadata"_s, advert)
                            << status(u"Spotify"_s, QString(), QString(), true, 12.5, 30, 37);
    // The expected status holds the i.scdn.co address, so reading the properties must already
    // rewrite the artwork.
    QTest::newRow("art named on open.spotify.com") << with(
        playing, u"Metadata"_s, with(metadata, u"mpris:artUrl"_s, u"https://open.spotify.com/image/a"_s))
                                                   << expected;
}

void PlayerStatusTest::readsThePlayersProperties()
{
    QFETCH(QVariantMap, properties);
    QFETCH(PlayerStatus, status);
    QCOMPARE(PlayerStatus::read(properties), status);
}

// Lists only the names of the properties present; the test itself supplies their values.
void PlayerStatusTest::tellsWhichSwitchesThePlayerOffers_data()
{
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<bool>("repeat");
    const QStringList both{u"PlaybackStatus"_s, u"Shuffle"_s, u"LoopStatus"_s};
    QTest::newRow("both") << both << true << true;
    QTest::newRow("no shuffle") << QStringList{u"PlaybackStatus"_s, u"LoopStatus"_s} << false << true;
    QTest::newRow("no loop status") << QStringList{u"PlaybackStatus"_s, u"Shuffle"_s} << true << false;
    QTest::newRow("neither") << QStringList{u"PlaybackStatus"_s} << false << false;
}

void PlayerStatusTest::tellsWhichSwitchesThePlayerOffers()
{
    QFETCH(QStringList, properties);
    QFETCH(bool, shuffle);
    QFETCH(bool, repeat);
    // Stopping clears the track from the status, but the switches must be reported alike in both
    // states.
    for (const QString &state : {u"Playing"_s, u"Stopped"_s}) {
        QVariantMap map;
        // Both switches get the value false, even LoopStatus, so an offer has to follow from the
        // property's presence and not from what it holds.
        for (const QString &name : properties)
            map.insert(name, name == u"PlaybackStatus"_s ? QVariant(state) : QVariant(false));
        const PlayerStatus status = PlayerStatus::read(map);
        QCOMPARE(status.offersShuffle, shuffle);
        QCOMPARE(status.offersRepeat, repeat);
    }
}

// Pairs an address as the player reports it with the one to fetch. Only a plain image address on
// open.spotify.com changes; others come back as they were.
void PlayerStatusTest::fetchesArtWhereItIs_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("fetched");
    QTest::newRow("image host") << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s
                                << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s;
    QTest::newRow("open.spotify.com") << u"https://open.spotify.com/image/ab67616d0000b273aaaa"_s
                                      << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s;
    // The scheme changes along with the host, so the result is https here too.
    QTest::newRow("open.spotify.com over http") << u"http://open.spotify.com/image/ab67616d0000b273aaaa"_s
                                                << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s;
    QTest::newRow("another page there")
        << u"https://open.spotify.com/track/abc"_s << u"https://open.spotify.com/track/abc"_s;
    // The id must be all that follows /image/; with a further path behind it the address stays
    // unchanged.
    QTest::newRow("a path after the id")
        << u"https://open.spotify.com/image/abc/../x"_s << u"https://open.spotify.com/image/abc/../x"_s;
    // This host merely begins with the known name, so comparing a prefix without the slash after
    // it would wrongly rewrite the address.
    QTest::newRow("lookalike host") << u"https://open.spotify.com.example/image/abc"_s
                                    << u"https://open.spotify.com.example/image/abc"_s;
    QTest::newRow("empty") << QString() << QString();
}

void PlayerStatusTest::fetchesArtWhereItIs()
{
    QFETCH(QString, reported);
    QFETCH(QString, fetched);
    QCOMPARE(PlayerStatus::artworkUrl(reported), fetched);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file, and it has to come after the
// class.
QTEST_GUILESS_MAIN(PlayerStatusTest)
#include "tst_playerstatus.moc"
