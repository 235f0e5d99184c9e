/*
 * Checks how a D-Bus error's name and message become the text to show and the notRunning flag. The
 * name is decisive for a refusal or a missing answer: the text is then fixed and the bus's message
 * is ignored. Otherwise the message is shown as it came, or the fixed "did not respond" line if it
 * is empty. Each row of the table is one call to PlaybackFailure::fromBusError.
 */
#include "playback/PlaybackFailure.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The line the panel shows for each D-Bus error a call to Spotify can end with. The same lines
// reached through the fake Spotify's refusals are in tst_player.
class PlaybackFailureTest : public QObject
{
    Q_OBJECT

private slots:
    void choosesTheLineShownForAnError_data();
    void choosesTheLineShownForAnError();
};

void PlaybackFailureTest::choosesTheLineShownForAnError_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("notRunning");
    // tst_player.cpp expects this same text, so a new wording has to be changed in both places.
    const QString permission
        = u"The session bus does not let Quillo control Spotify. Check Quillo's sandbox permissions."_s;
    const QString silent = u"Spotify did not respond."_s;
    const QString denied = u"org.freedesktop.DBus.Error.AccessDenied"_s;
    const QString noReply = u"org.freedesktop.DBus.Error.NoReply"_s;
    const QString unknown = u"org.freedesktop.DBus.Error.ServiceUnknown"_s;
    QTest::newRow("refused, with a message") << denied << u"The bus refused."_s << permission << false;
    QTest::newRow("refused, no message") << denied << QString() << permission << false;
    // The bus's sentence for a call nobody answered is far too long for the line.
    QTest::newRow("no reply, the bus's sentence")
        << noReply
        << u"Did not receive a reply. Possible causes include: the remote application did not send a "
           "reply, the message bus security policy blocked the reply, the reply timeout expired, or the "
           "network connection was broken."_s
        << silent << false;
    QTest::newRow("no reply, no message") << noReply << QString() << silent << false;
    // Even a message short enough to fit gives way to the fixed line, so it is the error's name
    // that decides here, not the message's length.
    QTest::newRow("timeout") << u"org.freedesktop.DBus.Error.Timeout"_s << u"Timed out."_s << silent << false;
    QTest::newRow("timed out") << u"org.freedesktop.DBus.Error.TimedOut"_s << u"Timed out."_s << silent
                               << false;
    QTest::newRow("not running")
        << unknown << u"The name org.mpris.MediaPlayer2.spotify was not provided by any .service files"_s
        << u"The name org.mpris.MediaPlayer2.spotify was not provided by any .service files"_s << true;
    // The flag comes from the ServiceUnknown name alone: without a message the text falls back to
    // the fixed line, yet notRunning stays true.
    QTest::newRow("not running, no message") << unknown << QString() << silent << true;
    // A missing property, in GLib's wording and the user's language.
    QTest::newRow("no such property")
        << u"org.freedesktop.DBus.Error.InvalidArgs"_s << u"Keine solche Eigenschaft \u201eShuffle\u201c"_s
        << u"Keine solche Eigenschaft \u201eShuffle\u201c"_s << false;
    QTest::newRow("failed, a message") << u"org.freedesktop.DBus.Error.Failed"_s << u"M"_s << u"M"_s << false;
    // An error without a name still shows its message; the fixed line is only for when both are
    // empty.
    QTest::newRow("no name, a message") << QString() << u"M"_s << u"M"_s << false;
    QTest::newRow("neither") << QString() << QString() << silent << false;
}

void PlaybackFailureTest::choosesTheLineShownForAnError()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(bool, notRunning);
    // The outer parentheses are needed: without them the macro would split its arguments at the
    // comma inside the braces.
    QCOMPARE(PlaybackFailure::fromBusError(name, message), (PlaybackFailure{shown, notRunning}));
}

QTEST_GUILESS_MAIN(PlaybackFailureTest)
#include "tst_playbackfailure.moc"
