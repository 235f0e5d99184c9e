/*
 * Checks how ScriptInterpreter turns script text into typed requests and a player's D-Bus
 * properties into a status reply. The compile tests cover the accepted texts with the request each
 * yields, and near misses that must give nothing. The status tests feed property maps to
 * statusReply() and read the reply back through PlayerStatus, with rows derived from one playing
 * track by a single change each where possible. Smaller tables cover the shuffle and repeat flags,
 * artwork addresses and object paths. No bus or running player is involved, as the calls are
 * static and work on their arguments.
 */
#include "PrintStatus.h"
#include "playback/PlaybackConstants.h"
#include "playback/PlayerStatus.h"
#include "playback/ScriptInterpreter.h"
#include "playback/ScriptText.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

class ScriptInterpreterTest : public QObject
{
    Q_OBJECT

private slots:
    void compilesTheScriptsQuilloSends_data();
    void compilesTheScriptsQuilloSends();
    void refusesEveryOtherText_data();
    void refusesEveryOtherText();
    void answersTheStatusFromThePlayersProperties_data();
    void answersTheStatusFromThePlayersProperties();
    void tellsWhichSwitchesThePlayerOffers_data();
    void tellsWhichSwitchesThePlayerOffers();
    void fetchesArtWhereItIs_data();
    void fetchesArtWhereItIs();
    void recognisesObjectPaths_data();
    void recognisesObjectPaths();
};

namespace {

// Gives a command the same wrapping the status script gets below. The rows that use it expect a
// timeout of 5 s, which therefore comes from the wrapper and not from the command.
QString command(const QString &text)
{
    return scripttext::wrapped(scripttext::commandSource(text));
}

} // namespace

void ScriptInterpreterTest::compilesTheScriptsQuilloSends_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CompiledScript>("script");
    // The status script is recognised as a whole; a copy with one number changed is refused
    // further down.
    QTest::newRow("status") << scripttext::wrapped(playback::statusScript)
                            << CompiledScript{5s, request::Status{}};
    QTest::newRow("playpause") << command(u"playpause"_s)
                               << CompiledScript{5s, request::Method{u"PlayPause"_s}};
    QTest::newRow("previous") << command(u"previous track"_s)
                              << CompiledScript{5s, request::Method{u"Previous"_s}};
    QTest::newRow("next") << command(u"next track"_s) << CompiledScript{5s, request::Method{u"Next"_s}};
    // The toggles carry no value: the text negates the current state, so the request cannot say
    // which state results.
    QTest::newRow("shuffle") << command(u"set shuffling to not shuffling"_s)
                             << CompiledScript{5s, request::ToggleShuffle{}};
    QTest::newRow("repeat") << command(u"set repeating to not repeating"_s)
                            << CompiledScript{5s, request::ToggleRepeat{}};
    QTest::newRow("volume") << command(u"set sound volume to 37"_s)
                            << CompiledScript{5s, request::SetVolume{37}};
    QTest::newRow("volume 0") << command(u"set sound volume to 0"_s)
                              << CompiledScript{5s, request::SetVolume{0}};
    // Compiling does not limit the range. A negative whole number reaches the request as it was
    // written.
    QTest::newRow("negative volume") << command(u"set sound volume to -3"_s)
                                     << CompiledScript{5s, request::SetVolume{-3}};
    // A position may have a fraction, while a volume may not: 37.5 is among the refused texts.
    QTest::newRow("position") << command(u"set player position to 83.25"_s)
                              << CompiledScript{5s, request::SetPosition{83.25}};
    QTest::newRow("position 0.0") << command(u"set player position to 0.0"_s)
                                  << CompiledScript{5s, request::SetPosition{0}};
    // The quotes belong to the script's syntax and are not part of the URI in the request.
    QTest::newRow("play track") << command(u"play track \"spotify:track:abc123\""_s)
                                << CompiledScript{5s, request::PlayTrack{u"spotify:track:abc123"_s}};
    // Written out by hand to show that the number of seconds is read from the text: 12 here gives
    // 12s, not the usual 5s.
    QTest::newRow("another timeout")
        << u"with timeout of 12 seconds\ntell application \"Spotify\" to next track\n"
           "end timeout"_s
        << CompiledScript{12s, request::Method{u"Next"_s}};
}

void ScriptInterpreterTest::compilesTheScriptsQuilloSends()
{
    QFETCH(QString, text);
    QFETCH(CompiledScript, script);
    const std::optional<CompiledScript> compiled = ScriptInterpreter::compile(text);
    // Ends the row when nothing was compiled, so that the next line does not dereference an empty
    // optional.
    QVERIFY(compiled);
    QVERIFY(*compiled == script);
}

// Each row is close to an accepted text, so it pins down one limit of the grammar. Loosening a
// pattern in compile() should make a row here fail.
void ScriptInterpreterTest::refusesEveryOtherText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty source") << scripttext::wrapped(QString());
    // The command itself is accepted elsewhere; here the timeout lines around it are absent.
    QTest::newRow("no wrapper") << scripttext::commandSource(u"playpause"_s);
    // The match has to reach the very end of the text, so even one line feed after "end timeout"
    // is too much.
    QTest::newRow("line feed after end") << command(u"playpause"_s) + u'\n';
    // The form is right, but a timeout must be more than zero seconds.
    QTest::newRow("no time")
        << u"with timeout of 0 seconds\ntell application \"Spotify\" to playpause\nend timeout"_s;
    QTest::newRow("unknown command") << command(u"quit"_s);
    QTest::newRow("another application") << scripttext::wrapped(u"tell application \"Music\" to playpause"_s);
    // The line break sits inside the command, which keeps a second command from riding along in
    // one wrapper.
    QTest::newRow("two commands") << command(u"playpause\ntell application \"Spotify\" to next track"_s);
    QTest::newRow("upper case") << command(u"PlayPause"_s);
    QTest::newRow("extra space") << command(u"next  track"_s);
    QTest::newRow("fractional volume") << command(u"set sound volume to 37.5"_s);
    QTest::newRow("volume without number") << command(u"set sound volume to "_s);
    // 9999999999 is all digits but lies above 2147483647, the largest 32-bit int, so it must be
    // refused and not wrapped round or cut to the limit.
    QTest::newRow("volume beyond int") << command(u"set sound volume to 9999999999"_s);
    QTest::newRow("position word") << command(u"set player position to abc"_s);
    QTest::newRow("position with exponent") << command(u"set player position to 1e3"_s);
    // The inner quote would end the quoted text after "a" and leave the rest as script, so a URI
    // may not contain one.
    QTest::newRow("quote in track") << command(u"play track \"spotify:track:a\"b\""_s);
    QTest::newRow("unquoted track") << command(u"play track spotify:track:abc"_s);
    // Relies on "1000" occurring in the status script. If it did not, replace() would change
    // nothing, the text would compile and the row would fail.
    QTest::newRow("status with a changed line")
        << scripttext::wrapped(QString(playback::statusScript).replace(u"1000"_s, u"2000"_s));
}

void ScriptInterpreterTest::refusesEveryOtherText()
{
    QFETCH(QString, text);
    QVERIFY(!ScriptInterpreter::compile(text));
}

// Starts from one complete playing track and changes one thing per row, so a failing row points at
// the property it names. The rows also fix the fallbacks: "Ready when you are" for the title,
// empty artist and artwork, position 0, duration 1 and volume 50.
void ScriptInterpreterTest::answersTheStatusFromThePlayersProperties_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<PlayerStatus>("status");

    // MPRIS gives times in microseconds: 330'000'000 becomes a duration of 330 seconds.
    const QVariantMap metadata{
        {u"mpris:trackid"_s, u"/com/spotify/track/abc"_s},
        {u"mpris:length"_s, qlonglong(330'000'000)},
        {u"xesam:title"_s, u"Harbour Lights"_s},
        {u"xesam:artist"_s, QStringList{u"The Quiet Rooms"_s}},
        {u"mpris:artUrl"_s, u"https://i.scdn.co/image/a"_s},
    };
    const QVariantMap playing{
        {u"PlaybackStatus"_s, u"Playing"_s},
        {u"Metadata"_s, metadata},
        {u"Position"_s, qlonglong(12'500'000)},
        {u"Volume"_s, 0.37},
    };
    // Takes the map by value, so the shared base maps stay as they are and calls can be nested: a
    // changed metadata map goes into a changed property map.
    const auto with = [](QVariantMap map, const QString &key, const QVariant &value) {
        map.insert(key, value);
        return map;
    };
    const auto without = [](QVariantMap map, const QString &key) {
        map.remove(key);
        return map;
    };
    // In order: title, artist, artwork, playing, position, duration, volume. The position is
    // 12'500'000 / 1'000'000 = 12.5 seconds and the volume 0.37 * 100 = 37.
    const PlayerStatus expected{
        u"Harbour Lights"_s, u"The Quiet Rooms"_s, u"https://i.scdn.co/image/a"_s, true, 12.5, 330, 37};
    // Copies the expected status and lets the row alter the copy, so a row spells out just the
    // fields that its change affects.
    const auto differing = [&](auto change) {
        PlayerStatus status = expected;
        change(status);
        return status;
    };

    QTest::newRow("playing") << playing << expected;
    QTest::newRow("paused") << with(playing, u"PlaybackStatus"_s, u"Paused"_s)
                            << differing([](PlayerStatus &s) { s.playing = false; });
    // The metadata and the position are still in the map here, yet a stopped player shows none of
    // them. The volume of 37 is kept, since it does not belong to the track.
    QTest::newRow("stopped") << with(playing, u"PlaybackStatus"_s, u"Stopped"_s)
                             << PlayerStatus{u"Ready when you are"_s, QString(), QString(), false, 0, 1, 37};
    // The length may arrive as a signed or unsigned 64-bit number or as a double; these rows give
    // the same 330 seconds for each.
    QTest::newRow("length as uint64")
        << with(playing, u"Metadata"_s, with(metadata, u"mpris:length"_s, qulonglong(330'000'000)))
        << expected;
    QTest::newRow("length as double")
        << with(playing, u"Metadata"_s, with(metadata, u"mpris:length"_s, 330'000'000.0)) << expected;
    QTest::newRow("several artists") << with(
        playing, u"Metadata"_s, with(metadata, u"xesam:artist"_s, QStringList{u"A"_s, u"B"_s, u"C"_s}))
                                     << differing([](PlayerStatus &s) { s.artist = u"A, B, C"_s; });
    // The same list can arrive as a QVariantList instead of a QStringList and has to be joined
    // with ", " just the same.
    QTest::newRow("artists as a variant list")
        << with(playing, u"Metadata"_s, with(metadata, u"xesam:artist"_s, QVariantList{u"A"_s, u"B"_s}))
        << differing([](PlayerStatus &s) { s.artist = u"A, B"_s; });
    QTest::newRow("artist as one text")
        << with(playing, u"Metadata"_s, with(metadata, u"xesam:artist"_s, u"Solo"_s))
        << differing([](PlayerStatus &s) { s.artist = u"Solo"_s; });
    // Unlike "stopped", the player still counts as playing and keeps its position of 12.5; only
    // what the metadata would supply falls back.
    QTest::newRow("no metadata yet") << without(playing,
        u"Metadata"_s) << PlayerStatus{u"Ready when you are"_s, QString(), QString(), true, 12.5, 1, 37};
    QTest::newRow("no title") << with(playing, u"Metadata"_s, without(metadata, u"xesam:title"_s))
                              << differing([](PlayerStatus &s) { s.title = u"Ready when you are"_s; });
    // A missing length gives 1 and not 0, so the duration stays above zero.
    QTest::newRow("no length") << with(playing, u"Metadata"_s, without(metadata, u"mpris:length"_s))
                               << differing([](PlayerStatus &s) { s.duration = 1; });
    QTest::newRow("no position") << without(playing, u"Position"_s)
                                 << differing([](PlayerStatus &s) { s.position = 0; });
    // A volume that is not reported reads as 50, which differs from a reported 0.
    QTest::newRow("no volume") << without(playing, u"Volume"_s)
                               << differing([](PlayerStatus &s) { s.volume = 50; });
    // 0.375 * 100 = 37.5, which must round up to 38; cutting off the fraction would give 37.
    QTest::newRow("volume rounds") << with(playing, u"Volume"_s, 0.375)
                                   << differing([](PlayerStatus &s) { s.volume = 38; });
    QTest::newRow("full volume") << with(playing, u"Volume"_s, 1.0)
                                 << differing([](PlayerStatus &s) { s.volume = 100; });
    // Without a status the player counts as not playing, but the track is still shown. Only
    // "Stopped" blanks it.
    QTest::newRow("no playback status")
        << without(playing, u"PlaybackStatus"_s) << differing([](PlayerStatus &s) { s.playing = false; });
    QTest::newRow("nothing at all") << QVariantMap()
                                    << PlayerStatus{
                                           u"Ready when you are"_s, QString(), QString(), false, 0, 1, 50};
    // 250'000 microseconds are 0.25 seconds, which is raised to the minimum duration of 1.
    QTest::newRow("short track") << with(
        playing, u"Metadata"_s, with(metadata, u"mpris:length"_s, qlonglong(250'000)))
                                 << differing([](PlayerStatus &s) { s.duration = 1; });
    // The position keeps its fraction down to the microsecond: 1'234'567 / 1'000'000 = 1.234567.
    QTest::newRow("fractional position") << with(playing, u"Position"_s, qlonglong(1'234'567))
                                         << differing([](PlayerStatus &s) { s.position = 1.234567; });
    QTest::newRow("position as int32") << with(playing, u"Position"_s, qint32(2'000'000))
                                       << differing([](PlayerStatus &s) { s.position = 2; });

    // An episode names no artist and its show as the album; the show takes the artist's place.
    QVariantMap episode
        = with(metadata, u"mpris:trackid"_s, u"/com/spotify/episode/2pYkZfjtXhPPKbvuNBcfzz"_s);
    // One empty name, which is not the same as an empty list; the row "episode without artists"
    // covers the latter. Both must lead to the show's name.
    episode.insert(u"xesam:artist"_s, QStringList{QString()});
    episode.insert(u"xesam:album"_s, u"The Late Hours"_s);
    QTest::newRow("episode") << with(playing, u"Metadata"_s, episode)
                             << differing([](PlayerStatus &s) { s.artist = u"The Late Hours"_s; });
    // The track id may also be a URI instead of an object path, so an episode has to be recognised
    // in either form.
    QTest::newRow("episode of an older client")
        << with(playing, u"Metadata"_s,
               with(episode, u"mpris:trackid"_s, u"spotify:episode:2pYkZfjtXhPPKbvuNBcfzz"_s))
        << differing([](PlayerStatus &s) { s.artist = u"The Late Hours"_s; });
    QTest::newRow("episode without artists")
        << with(playing, u"Metadata"_s, with(episode, u"xesam:artist"_s, QStringList()))
        << differing([](PlayerStatus &s) { s.artist = u"The Late Hours"_s; });
    // The show only fills a gap: an artist that is named wins over the album.
    QTest::newRow("episode with a host named")
        << with(playing, u"Metadata"_s, with(episode, u"xesam:artist"_s, QStringList{u"Host"_s}))
        << differing([](PlayerStatus &s) { s.artist = u"Host"_s; });
    // With neither an artist nor a show the line stays empty; no placeholder is put in as there is
    // for the title.
    QTest::newRow("episode without a show")
        << with(playing, u"Metadata"_s, with(episode, u"xesam:album"_s, QString()))
        << differing([](PlayerStatus &s) { s.artist = QString(); });
    // The album stands in for episodes alone. The id here is that of a track, so "Low Tide" must
    // not appear as the artist.
    QTest::newRow("track without artists keeps its album to itself") << with(playing, u"Metadata"_s,
        with(with(metadata, u"xesam:artist"_s, QStringList{QString()}), u"xesam:album"_s,
            u"Low Tide"_s)) << differing([](PlayerStatus &s) { s.artist = QString(); });
    // A name of nothing but a space is dropped before joining, which leaves "A, B" without an
    // empty place between two commas.
    QTest::newRow("blank names among artists") << with(
        playing, u"Metadata"_s, with(metadata, u"xesam:artist"_s, QStringList{u"A"_s, u" "_s, u"B"_s}))
                                               << differing([](PlayerStatus &s) { s.artist = u"A, B"_s; });
    // An advert's id names neither a track nor an episode. Its title and its length of 30'000'000
    // / 1'000'000 = 30 seconds are shown like a track's, while the empty texts stay empty.
    QVariantMap advert
        = with(metadata, u"mpris:trackid"_s, u"/com/spotify/ad/0f3a1c0b7f2e4f3e9a1d4b5c6d7e8f90"_s);
    advert.insert(u"xesam:title"_s, u"Spotify"_s);
    advert.insert(u"xesam:artist"_s, QStringList{QString()});
    advert.insert(u"xesam:album"_s, QString());
    advert.insert(u"mpris:artUrl"_s, QString());
    advert.insert(u"mpris:length"_s, qulonglong(30'000'000));
    QTest::newRow("advert") << with(playing, u"Metadata"_s, advert)
                            << PlayerStatus{u"Spotify"_s, QString(), QString(), true, 12.5, 30, 37};
    // The status already carries the rewritten address: the result equals the one for the
    // i.scdn.co address in the base metadata.
    QTest::newRow("art named on open.spotify.com") << with(
        playing, u"Metadata"_s, with(metadata, u"mpris:artUrl"_s, u"https://open.spotify.com/image/a"_s))
                                                   << expected;
}

void ScriptInterpreterTest::tellsWhichSwitchesThePlayerOffers_data()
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

void ScriptInterpreterTest::tellsWhichSwitchesThePlayerOffers()
{
    QFETCH(QStringList, properties);
    QFETCH(bool, shuffle);
    QFETCH(bool, repeat);
    // What the player offers does not depend on what it is doing, so a stopped player, whose
    // status is mostly fallbacks, must give the same flags.
    for (const QString &state : {u"Playing"_s, u"Stopped"_s}) {
        // Both switches are set to false, and LoopStatus is not even a text here: the presence of
        // the key decides, not its value.
        QVariantMap map;
        for (const QString &name : properties)
            map.insert(name, name == u"PlaybackStatus"_s ? QVariant(state) : QVariant(false));
        const ScriptReply reply = ScriptInterpreter::statusReply(map);
        QCOMPARE(reply.offersShuffle, shuffle);
        QCOMPARE(reply.offersRepeat, repeat);
        // The flags are carried beside the reply's list and not in it, so the count stays at the
        // seven values of a status whichever switches exist.
        QCOMPARE(reply.numberOfItems(), 7);
    }
}

// One form of address is rewritten, an image on open.spotify.com, which moves to i.scdn.co with
// its id unchanged. The other rows must come back exactly as they went in.
void ScriptInterpreterTest::fetchesArtWhereItIs_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("fetched");
    QTest::newRow("image host") << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s
                                << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s;
    QTest::newRow("open.spotify.com") << u"https://open.spotify.com/image/ab67616d0000b273aaaa"_s
                                      << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s;
    // The result is https even when the reported address was plain http.
    QTest::newRow("open.spotify.com over http") << u"http://open.spotify.com/image/ab67616d0000b273aaaa"_s
                                                << u"https://i.scdn.co/image/ab67616d0000b273aaaa"_s;
    QTest::newRow("another page there")
        << u"https://open.spotify.com/track/abc"_s << u"https://open.spotify.com/track/abc"_s;
    // The id has to be the last part of the path. With more behind it the address is left alone,
    // so "/../x" is not carried over to the other host.
    QTest::newRow("a path after the id")
        << u"https://open.spotify.com/image/abc/../x"_s << u"https://open.spotify.com/image/abc/../x"_s;
    QTest::newRow("lookalike host") << u"https://open.spotify.com.example/image/abc"_s
                                    << u"https://open.spotify.com.example/image/abc"_s;
    QTest::newRow("empty") << QString() << QString();
}

void ScriptInterpreterTest::fetchesArtWhereItIs()
{
    QFETCH(QString, reported);
    QFETCH(QString, fetched);
    QCOMPARE(ScriptInterpreter::artworkUrl(reported), fetched);
}

// Goes through both halves, properties to reply and reply to PlayerStatus, so the order in which
// statusReply() lays out its items has to agree with the order in which read() takes them.
void ScriptInterpreterTest::answersTheStatusFromThePlayersProperties()
{
    QFETCH(QVariantMap, properties);
    QFETCH(PlayerStatus, status);
    const ScriptReply reply = ScriptInterpreter::statusReply(properties);
    QCOMPARE(reply.numberOfItems(), 7);
    const std::optional<PlayerStatus> read = PlayerStatus::read(reply);
    QVERIFY(read);
    QCOMPARE(*read, status);
}

// The rows follow the D-Bus rules for object paths: a leading slash, non-empty parts between
// single slashes, and only letters, digits and underscores in a part.
void ScriptInterpreterTest::recognisesObjectPaths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("path");
    QTest::newRow("spotify track") << u"/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC"_s << true;
    // The root is the one path that may end in a slash, so a plain check for a trailing slash
    // would wrongly refuse it.
    QTest::newRow("root") << u"/"_s << true;
    // Track ids come in this form too, as one episode row above shows, so a text has to be checked
    // before it is used as a path.
    QTest::newRow("uri") << u"spotify:track:4uLU6hMCjMI75M1A2tKUQC"_s << false;
    QTest::newRow("trailing slash") << u"/com/spotify/"_s << false;
    QTest::newRow("double slash") << u"/com//spotify"_s << false;
    QTest::newRow("hyphen") << u"/com/spo-tify"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void ScriptInterpreterTest::recognisesObjectPaths()
{
    QFETCH(QString, text);
    QFETCH(bool, path);
    QCOMPARE(ScriptInterpreter::isObjectPath(text), path);
}

QTEST_GUILESS_MAIN(ScriptInterpreterTest)
#include "tst_scriptinterpreter.moc"
