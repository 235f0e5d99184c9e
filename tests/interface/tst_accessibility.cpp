/*
 * Shows the panel on the session bus and has a Python script in a second process read it as
 * assistive software would, pressing buttons or moving sliders on request. The script's output
 * comes back as lines such as "push button|Pause", which the tests compare with what they expect.
 * Where playback matters, a fake Spotify is started before the player, and the test waits for its
 * state to arrive before the script runs. The commands the fake has received then show whether an
 * action got through, and how often.
 */
#include "FakeSpotify.h"
#include "Panel.h"
#include "SpotifyServices.h"
#include "UrlRecorder.h"
#include "interface/TinyMode.h"
#include "playback/Player.h"
#include "websearch/Account.h"
#include "websearch/Search.h"
#include "websearch/SecretStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The bridge to the desktop's accessibility bus is only made when this is set as the
// application starts; screen readers set it through the desktop instead.
const bool accessibilityOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

// In milliseconds. It is only an upper limit, as each wait ends as soon as its condition holds.
constexpr int patience = 30'000;
// Compared in full with the player's error and with the label on the panel, so a change of wording
// has to be made here too.
const QString permission
    = u"The session bus does not let Quillo control Spotify. Check Quillo's sandbox permissions."_s;
// The object path of the fake's track, which a SetPosition command carries before the new
// position.
const QString trackPath = u"/com/spotify/track/7wMq9yYmCbNGoCXtLOzmJn"_s;

// Runs one of the AT-SPI scripts against this process and returns what it printed, line by line.
// The panel answers the reader from this event loop, so it keeps running meanwhile.
QStringList readOverAtSpi(const char *script, const QStringList &arguments)
{
    QProcess reader;
    // The script's errors go straight to the test's own output and stay out of the lines that are
    // compared.
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(u"/usr/bin/python3"_s,
        QStringList{QString::fromUtf8(script), QString::number(QCoreApplication::applicationPid())}
            + arguments);
    // A reader that cannot start also ends up not running, and then gives no lines. On a time-out
    // the empty list makes the callers' checks for expected lines fail, and destroying the
    // QProcess kills the script.
    if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, patience))
        return {};
    return QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// One search result with the given name and artists.
QJsonObject song(const QString &name, const QStringList &artists)
{
    QJsonArray names;
    for (const QString &artist : artists)
        names.append(QJsonObject{{u"name"_s, artist}});
    // The album has no images, so a result brings no cover address of its own to load.
    return {{u"id"_s, name}, {u"name"_s, name}, {u"uri"_s, u"spotify:track:x"_s}, {u"artists"_s, names},
        {u"album"_s, QJsonObject{{u"images"_s, QJsonArray()}}}};
}

} // namespace

// The running panel as a screen reader sees it over AT-SPI, read by the system's own client
// library in another process.
class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void screenReaderReadsAndPressesThePanel_data();
    void screenReaderReadsAndPressesThePanel();
    void textFromOutsideIsShownAndReadAsSent();
    void screenReaderChangesTheSliders_data();
    void screenReaderChangesTheSliders();
    void tinyBarNamesItsDragArea();
};

void AccessibilityTest::initTestCase()
{
    Panel::prepare();
    // The variable was set during static initialisation, before QTEST_MAIN made the application;
    // by now it would be too late to set it, so only the outcome is checked.
    QVERIFY(accessibilityOn);
    // Settings left by an earlier run, such as tiny mode, would change which controls the panel
    // shows.
    QSettings().clear();
}

// Qt Test calls this first and then runs the test of the same name once for each row.
void AccessibilityTest::screenReaderReadsAndPressesThePanel_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("press");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");

    // Lines expected in both rows, each a role and a name; each row adds its own to them.
    const QStringList always{
        u"push button|Keep above other windows"_s,
        u"push button|Tiny player mode"_s,
        u"push button|Search connection"_s,
        u"push button|Hide · Alt+Space"_s,
        u"push button|Toggle shuffle"_s,
        u"push button|Previous song"_s,
        u"push button|Next song"_s,
        u"push button|Toggle repeat"_s,
        u"slider|Playback position"_s,
        u"slider|Spotify volume"_s,
        u"push button|Quit"_s,
    };
    QTest::newRow("playing") << u"normal"_s << QStringList{u"Next song"_s}
                             << always
            + QStringList{u"push button|Pause"_s, u"label|NOW PLAYING"_s, u"label|Veridis Quo"_s,
                u"label|Daft Punk"_s, u"label|1:23"_s, u"label|5:45"_s}
                             << QStringList{u"push button|Open Spotify"_s, u"push button|Copy URI"_s};
    // The transport is disabled, yet the reader's Press still reaches its buttons.
    QTest::newRow("refused") << u"deny"_s << QStringList{u"Next song"_s, u"Open Spotify"_s}
                             << always + QStringList{u"push button|Open Spotify"_s, u"label|"_s + permission}
                             << QStringList{u"push button|Copy URI"_s};
}

void AccessibilityTest::screenReaderReadsAndPressesThePanel()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, press);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);

    // Takes over spotify: links before anything is pressed, so that Open Spotify is recorded here
    // and starts no program.
    UrlRecorder links({u"spotify"_s});
    FakeSpotify spotify;
    QVERIFY(spotify.start({{u"artUrl"_s, QString()}, {u"title"_s, u"Veridis Quo"_s},
        {u"artists"_s, QStringList{u"Daft Punk"_s}}, {u"position"_s, qint64(83'000'000)},
        {u"length"_s, qint64(345'000'000)}}));
    Player player;
    // No web service takes part: both addresses point to this machine, and the test makes no
    // search.
    Account account(QUrl(u"https://127.0.0.1:9"_s));
    Search search(&account, QUrl(u"https://127.0.0.1:9"_s));
    Panel panel(&player, &search);
    panel.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.view.get()));
    // The normal state has to arrive before the mode changes, since a fake that already refuses
    // calls could not deliver the title.
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), u"Veridis Quo"_s, patience);
    QVERIFY(spotify.configure({{u"mode"_s, mode}}));
    if (mode == u"deny"_s)
        QTRY_COMPARE_WITH_TIMEOUT(player.error(), permission, patience);
    // Drops the calls made while starting up, so that what is counted below comes from the
    // reader's presses.
    spotify.clearCalls();

    const QStringList lines = readOverAtSpi(QUILLO_ATSPI_SCRIPT, press);
    const QString tree = lines.join(u'\n');
    for (const QString &button : press)
        QVERIFY2(lines.contains(u"pressed "_s + button), qPrintable(tree));

    for (const QString &line : shown)
        QVERIFY2(lines.contains(line), qPrintable(line + u" is missing from:\n"_s + tree));
    for (const QString &line : hidden)
        QVERIFY2(!lines.contains(line), qPrintable(line + u" is shown in:\n"_s + tree));
    // The field's role is called entry or text depending on the accessibility library, so either
    // is accepted, but the field must appear exactly once.
    const QStringList field = lines.filter(u"|Find a song or artist"_s);
    QVERIFY2(field.size() == 1
            && (field.constFirst().startsWith(u"entry|"_s) || field.constFirst().startsWith(u"text|"_s)),
        qPrintable(tree));

    if (mode == u"normal"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(spotify.commands().contains(u"Next"_s), patience);
        // The first Next has arrived by now; the extra half second gives a second one from the
        // same press time to show up.
        QTest::qWait(500);
        QCOMPARE(spotify.commands().count(u"Next"_s), 1);
    } else {
        // Both buttons were pressed, but only the link may have an effect: no Next may reach a
        // Spotify that refuses control.
        QCOMPARE(links.opened, QStringList{u"spotify:"_s});
        QTest::qWait(500);
        QVERIFY(!spotify.commands().contains(u"Next"_s));
    }
}

void AccessibilityTest::textFromOutsideIsShownAndReadAsSent()
{
    // Markup in a title, an artist, a result or an error is text like any other: nothing is
    // fetched from an address it names, and a screen reader hears it as it came.
    QTcpServer images;
    // No port is given, so the system picks a free one, and the image addresses below are built
    // from it.
    QVERIFY(images.listen(QHostAddress::LocalHost));
    int requests = 0;
    // Counts connections, so even an attempt to load an image that never gets an answer is
    // noticed.
    connect(&images, &QTcpServer::newConnection, this, [&] { ++requests; });
    const auto image = [&](const QString &name) {
        return u"<img src=\"http://127.0.0.1:%1/%2.png\">"_s.arg(images.serverPort()).arg(name);
    };
    // Holds both a tag and an entity: read as markup, the tags would vanish and "&lt;" would turn
    // into "<", so either change breaks the comparison.
    const QString title = u"<b>Bold</b> a &lt; b"_s;

    SpotifyServices services;
    services.server().trustInThisProcess();
    // The two results swap roles: one has a styled name and an image as its artist, the other an
    // image as its name and a styled artist. Both fields thus meet both kinds of markup.
    services.searchBody = QJsonDocument(QJsonObject{{u"tracks"_s,
                                            QJsonObject{{u"items"_s,
                                                QJsonArray{song(u"<i>x</i>"_s, {image(u"artist"_s)}),
                                                    song(image(u"name"_s), {u"<b>y</b>"_s})}}}}})
                              .toJson(QJsonDocument::Compact);
    SecretStore::remove();
    QVERIFY(SecretStore::add("refresh-1"));
    FakeSpotify spotify;
    QVERIFY(spotify.start(
        {{u"artUrl"_s, QString()}, {u"title"_s, title}, {u"artists"_s, QStringList{image(u"playing"_s)}}}));
    Player player;
    Account account(services.baseUrl());
    Search search(&account, services.baseUrl());
    account.setClientID(services.clientID);
    account.restoreConnection();
    QTRY_VERIFY_WITH_TIMEOUT(account.connected(), patience);
    Panel panel(&player, &search);
    panel.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.view.get()));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), title, patience);
    panel.item(u"quilloView"_s)->setProperty("query", u"x"_s);
    // The rows are picked by index below, so both have to exist first.
    QTRY_COMPARE_WITH_TIMEOUT(panel.items(u"resultName"_s).size(), 2, patience);
    // The pointer rests on the second result until its tooltip shows.
    QVERIFY(QQuickTest::qWaitForPolish(panel.view.get()));
    QQuickItem *row = panel.items(u"resultName"_s).at(1);
    QTest::mouseMove(panel.view.get(), row->mapToScene({4, 4}).toPoint());
    // value() gives null where the list is too short, which the next check reports as a failure
    // instead of a crash.
    QQuickItem *tip = panel.items(u"resultTip"_s).value(1);
    QVERIFY(tip);
    // The tip's item may not exist yet, so it is tested for null before its opened property is
    // read.
    QTRY_VERIFY_WITH_TIMEOUT(tip->property("item").value<QObject *>()
            && tip->property("item").value<QObject *>()->property("opened").toBool(),
        patience);

    const QStringList lines = readOverAtSpi(QUILLO_ATSPI_SCRIPT, {});
    const QString tree = lines.join(u'\n');
    // The names of the play buttons are built from the song names, so they too must carry the
    // markup unchanged.
    for (const QString &line : {u"label|"_s + title, u"label|"_s + image(u"playing"_s), u"label|<i>x</i>"_s,
             u"label|"_s + image(u"artist"_s), u"push button|Play <i>x</i>"_s, u"label|"_s + image(u"name"_s),
             u"label|<b>y</b>"_s, u"push button|Play "_s + image(u"name"_s)})
        QVERIFY2(lines.contains(line), qPrintable(line + u" is missing from:\n"_s + tree));

    // An error passes on what Spotify said; it stays while Spotify is away.
    QVERIFY(spotify.quit());
    // The player has to notice the departure before the error is set, so that handling it cannot
    // come later and replace the text.
    QTRY_VERIFY_WITH_TIMEOUT(!player.available(), patience);
    const QString failure = image(u"error"_s) + u" <u>failed</u>"_s;
    player.setError(failure);
    const QStringList errorLines = readOverAtSpi(QUILLO_ATSPI_SCRIPT, {});
    QVERIFY2(errorLines.contains(u"label|"_s + failure), qPrintable(errorLines.join(u'\n')));
    // Leaves time for a late image request, from the tooltip or the error too, to be counted
    // before the total is checked.
    QTest::qWait(500);
    QCOMPARE(requests, 0);
    SecretStore::remove();
}

void AccessibilityTest::screenReaderChangesTheSliders_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("command");

    const QString position = u"Playback position"_s;
    const QString volume = u"Spotify volume"_s;
    // The range line gives the lowest value, the highest and the step. Position is in seconds on
    // the slider and in microseconds in the command, so 30 becomes 30000000.
    QTest::newRow("position set") << position << QStringList{u"set"_s, u"30"_s} << u"range 0 345 5"_s
                                  << u"SetPosition "_s + trackPath + u" 30000000"_s;
    // One step up from the starting position: 83 + 5 = 88 seconds.
    QTest::newRow("position increased") << position << QStringList{u"increase"_s} << u"range 0 345 5"_s
                                        << u"SetPosition "_s + trackPath + u" 88000000"_s;
    // The slider runs in percent while the command takes a fraction, so 30 becomes 0.3.
    QTest::newRow("volume set") << volume << QStringList{u"set"_s, u"30"_s} << u"range 0 100 5"_s
                                << u"Set Volume 0.3"_s;
    // One step down from the starting volume: 50 - 5 = 45 percent, sent as 0.45.
    QTest::newRow("volume decreased")
        << volume << QStringList{u"decrease"_s} << u"range 0 100 5"_s << u"Set Volume 0.45"_s;
}

void AccessibilityTest::screenReaderChangesTheSliders()
{
    QFETCH(QString, slider);
    QFETCH(QStringList, change);
    QFETCH(QString, range);
    QFETCH(QString, command);
    FakeSpotify spotify;
    QVERIFY(spotify.start({{u"artUrl"_s, QString()}, {u"position"_s, qint64(83'000'000)},
        {u"length"_s, qint64(345'000'000)}, {u"volume"_s, 0.5}}));
    Player player;
    Account account(QUrl(u"https://127.0.0.1:9"_s));
    Search search(&account, QUrl(u"https://127.0.0.1:9"_s));
    Panel panel(&player, &search);
    panel.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.view.get()));
    // Both sliders must show the fake's values before the reader acts: increase and decrease start
    // from the current value, and the position's range ends at the duration.
    QTRY_COMPARE_WITH_TIMEOUT(player.duration(), 345.0, patience);
    QTRY_COMPARE_WITH_TIMEOUT(panel.item(u"volumeSlider"_s)->property("value").toDouble(), 50.0, patience);
    spotify.clearCalls();

    const QStringList lines = readOverAtSpi(QUILLO_ATSPI_SCRIPT_VALUES, QStringList{slider} + change);
    QCOMPARE(lines, (QStringList{range, u"done"_s}));
    // Exactly one command, as for one key press.
    const QString kind = command.section(u' ', 0, 1);
    QTRY_VERIFY2_WITH_TIMEOUT(
        spotify.commands().contains(command), qPrintable(spotify.commands().join(u", "_s)), patience);
    QTest::qWait(500);
    QCOMPARE(spotify.commands().filter(kind).size(), 1);
}

void AccessibilityTest::tinyBarNamesItsDragArea()
{
    // Set before the panel is made, so that it opens as the tiny bar.
    QSettings().setValue(TinyMode::settingsKey, true);
    Player player;
    Account account(QUrl(u"https://127.0.0.1:9"_s));
    Search search(&account, QUrl(u"https://127.0.0.1:9"_s));
    Panel panel(&player, &search);
    panel.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.view.get()));
    QTRY_VERIFY(panel.item(u"dragHandle"_s));
    const QStringList lines = readOverAtSpi(QUILLO_ATSPI_SCRIPT, {});
    // Removed before the checks, because a failed check leaves the function at once and would pass
    // tiny mode on to later runs.
    QSettings().remove(TinyMode::settingsKey);
    // The role is left open here; what matters is that the drag area is named, and only once.
    QVERIFY2(
        lines.filter(u"|Drag artwork or title to move Quillo"_s).size() == 1, qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.contains(u"push button|Keep full player open"_s), qPrintable(lines.join(u'\n')));
}

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
