/*
 * Checks the functions that write the AppleScript sent to the player and those that judge what
 * comes back: the timeout wrapper, volume and position numbers, track links, and the line shown
 * for a failure. Each takes a value and gives text, a number or a yes or no, so no player has to
 * run. Most tests come as a pair: the slot ending in _data fills a table, and its partner runs
 * once per row, fetching the columns by name. The numbers and links tested here have to be valid
 * inside a script, which explains the strict rows.
 */
#include "playback/PlaybackConstants.h"
#include "playback/PlayerStatus.h"
#include "playback/ScriptText.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

using namespace scripttext;

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data is not a test itself; its name must match its partner's, or the partner
// runs without rows.
class ScriptTextTest : public QObject
{
    Q_OBJECT

private slots:
    void wrapsEverySourceInTheTimeout_data();
    void wrapsEverySourceInTheTimeout();
    void theStatusScriptRunsAsSixLines();
    void writesVolumesTruncated_data();
    void writesVolumesTruncated();
    void writesPositionsShortestWithAPoint_data();
    void writesPositionsShortestWithAPoint();
    void acceptsOnlyTrackLinks_data();
    void acceptsOnlyTrackLinks();
    void buildsThePlayTrackCommand();
    void choosesTheLineShownForAFailure_data();
    void choosesTheLineShownForAFailure();
};

void ScriptTextTest::wrapsEverySourceInTheTimeout_data()
{
    // The type and name of a column must match the QFETCH in the partner slot, which looks the
    // column up at run time.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("full");
    QTest::newRow("one line")
        << u"tell application \"Spotify\" to next track"_s
        << u"with timeout of 5 seconds\ntell application \"Spotify\" to next track\nend timeout"_s;
    // An empty source still takes its own line, so two line feeds stand in a row and the result
    // has three lines.
    QTest::newRow("empty") << QString() << u"with timeout of 5 seconds\n\nend timeout"_s;
    QTest::newRow("two lines") << u"a\nb"_s << u"with timeout of 5 seconds\na\nb\nend timeout"_s;
}

void ScriptTextTest::wrapsEverySourceInTheTimeout()
{
    QFETCH(QString, source);
    QFETCH(QString, full);
    QCOMPARE(wrapped(source), full);
}

void ScriptTextTest::theStatusScriptRunsAsSixLines()
{
    const QStringList lines = wrapped(playback::statusScript).split(u'\n');
    // This check comes first because a failed QCOMPARE leaves the method, so the at() calls below
    // never go past the end of the list. The script has four lines and the wrapper adds one on
    // each side: 4 + 2 = 6.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(1), u"tell application \"Spotify\""_s);
    // A stopped player has no current track to ask for, so this answer comes before the line that
    // reads one. It gives seven items in the same order as the playing answer below, so one reader
    // can take either by position.
    QCOMPARE(lines.at(2),
        u"    if player state is stopped then return {\"\", \"\", \"\", false, 0, 1000, sound volume}"_s);
    QCOMPARE(lines.at(3),
        u"    return {name of current track, artist of current track, artwork url of current "
        "track, player state is playing, player position, duration of current track, sound volume}"_s);
    QCOMPARE(lines.at(4), u"end tell"_s);
    QCOMPARE(lines.at(5), u"end timeout"_s);
}

void ScriptTextTest::writesVolumesTruncated_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("text");
    QTest::newRow("37.9") << 37.9 << u"37"_s;
    QTest::newRow("100.0") << 100.0 << u"100"_s;
    QTest::newRow("0.4") << 0.4 << u"0"_s;
    QTest::newRow("0") << 0.0 << u"0"_s;
    // Truncating gives zero here, and it must be written without a sign: "0", not "-0".
    QTest::newRow("-0.4 toward zero") << -0.4 << u"0"_s;
    // Rounding down would give -4; dropping the fraction gives -3.
    QTest::newRow("-3.7 toward zero") << -3.7 << u"-3"_s;
    QTest::newRow("7 no leading zero") << 7.0 << u"7"_s;
    // In C++, converting a double that does not fit an int is undefined, so 1e12 has to be held at
    // the largest int before the conversion.
    QTest::newRow("beyond int") << 1e12 << QString::number(std::numeric_limits<int>::max());
    // NaN fails every ordered comparison, so a plain range clamp can let it through; it needs a
    // result of its own, zero.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << u"0"_s;
}

void ScriptTextTest::writesVolumesTruncated()
{
    QFETCH(double, volume);
    QFETCH(QString, text);
    QCOMPARE(volumeText(volume), text);
}

void ScriptTextTest::writesPositionsShortestWithAPoint_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // A whole number still gets ".0", so the text is a real number and not an integer.
    QTest::newRow("0") << 0.0 << u"0.0"_s;
    QTest::newRow("83") << 83.0 << u"83.0"_s;
    QTest::newRow("83.25") << 83.25 << u"83.25"_s;
    QTest::newRow("0.1") << 0.1 << u"0.1"_s;
    // The fewest digits that read back as the same double: sixteen here, while 0.1 needs just one.
    QTest::newRow("one third") << 1.0 / 3 << u"0.3333333333333333"_s;
    // Small and large values are written out in full, never with an exponent such as 1e-07.
    QTest::newRow("tiny") << 1e-7 << u"0.0000001"_s;
    QTest::newRow("a day") << 86400.0 << u"86400.0"_s;
    QTest::newRow("million") << 1e6 << u"1000000.0"_s;
    QTest::newRow("negative") << -2.5 << u"-2.5"_s;
}

void ScriptTextTest::writesPositionsShortestWithAPoint()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(positionText(seconds), text);
    // Wrapped in optionals, the values are compared with ==, not with the tolerance QCOMPARE has
    // for plain doubles. A failed parse gives no value and so fails too.
    QCOMPARE(parseNumber(text), std::optional<double>(seconds)); // reads back as the same double
}

void ScriptTextTest::acceptsOnlyTrackLinks_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("track");
    QTest::newRow("track") << u"spotify:track:abc123"_s << true;
    QTest::newRow("mixed case") << u"spotify:track:4uLU6hMCjMI75M1A2tKUQC"_s << true;
    QTest::newRow("album") << u"spotify:album:abc123"_s << false;
    // The prefix alone is no link: at least one character of the id must follow.
    QTest::newRow("nothing after prefix") << u"spotify:track:"_s << false;
    QTest::newRow("hyphen") << u"spotify:track:abc-def"_s << false;
    // The play command puts the link between double quotes, so a quote inside it would end the
    // script's string early.
    QTest::newRow("quote") << u"spotify:track:abc\"def"_s << false;
    // In a regular expression, $ also matches before a final line feed, so a check built on it
    // alone would accept this row.
    QTest::newRow("trailing line feed") << u"spotify:track:abc\n"_s << false;
    QTest::newRow("leading space") << u" spotify:track:abc"_s << false;
    QTest::newRow("prefix inside") << u"xspotify:track:abc"_s << false;
    // Unicode counts á as a letter, so a general letter test is too wide; only ASCII letters and
    // digits pass.
    QTest::newRow("non-ASCII letter") << u"spotify:track:ábc"_s << false;
    QTest::newRow("web link") << u"https://open.spotify.com/track/abc"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void ScriptTextTest::acceptsOnlyTrackLinks()
{
    QFETCH(QString, uri);
    QFETCH(bool, track);
    QCOMPARE(isTrackUri(uri), track);
}

void ScriptTextTest::buildsThePlayTrackCommand()
{
    // The link goes in unchanged between the quotes, and the source comes without the timeout
    // lines, which wrapped() adds.
    QCOMPARE(commandSource(playTrackCommand(u"spotify:track:abc123"_s)),
        u"tell application \"Spotify\" to play track \"spotify:track:abc123\""_s);
}

void ScriptTextTest::choosesTheLineShownForAFailure_data()
{
    // Number and message are optional each on its own, so the rows cover all four combinations of
    // present and absent.
    QTest::addColumn<std::optional<int>>("number");
    QTest::addColumn<std::optional<QString>>("message");
    QTest::addColumn<QString>("shown");
    const QString permission
        = u"The session bus does not let Quillo control Spotify. Check Quillo's sandbox permissions."_s;
    const QString silent = u"Spotify did not respond."_s;
    // For -1743 the permission hint wins even when there is a message: "denied" is dropped.
    QTest::newRow("not allowed, with a message")
        << std::optional(-1743) << std::optional(u"denied"_s) << permission;
    QTest::newRow("not allowed, no message")
        << std::optional(-1743) << std::optional<QString>() << permission;
    QTest::newRow("other number, no message") << std::optional(-600) << std::optional<QString>() << silent;
    // For numbers without a rule of their own the message is shown as it came; the row above shows
    // the fallback when there is none.
    QTest::newRow("other number, a message")
        << std::optional(-600) << std::optional(u"not running"_s) << u"not running"_s;
    // The bus's sentence for a call nobody answered is far too long for the line.
    QTest::newRow("no reply, the bus's sentence")
        << std::optional(-1712)
        << std::optional(u"Did not receive a reply. Possible causes include: the remote application did not "
                         "send a reply, the message bus security policy blocked the reply, the reply timeout "
                         "expired, or the network connection was broken."_s)
        << silent;
    // For -1712 the result is the same with or without a message, so the number alone decides.
    QTest::newRow("no reply, no message") << std::optional(-1712) << std::optional<QString>() << silent;
    QTest::newRow("no number, a message") << std::optional<int>() << std::optional(u"M"_s) << u"M"_s;
    QTest::newRow("neither") << std::optional<int>() << std::optional<QString>() << silent;
}

void ScriptTextTest::choosesTheLineShownForAFailure()
{
    QFETCH(std::optional<int>, number);
    QFETCH(std::optional<QString>, message);
    QFETCH(QString, shown);
    QCOMPARE(errorMessage(ScriptError{number, message}), shown);
}

QTEST_GUILESS_MAIN(ScriptTextTest)
#include "tst_scripttext.moc"
