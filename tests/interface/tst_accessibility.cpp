#include "FakeSpotify.h"
#include "Panel.h"
#include "UrlRecorder.h"
#include "playback/Player.h"
#include "websearch/Search.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQuickItem>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The bridge to the desktop's accessibility bus is only made when this is set as the
// application starts; screen readers set it through the desktop instead.
const bool accessibilityOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

constexpr int patience = 30'000;
const QString permission
    = u"The session bus does not let Quillo control Spotify. Check Quillo's sandbox permissions."_s;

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
};

void AccessibilityTest::initTestCase()
{
    Panel::prepare();
    QVERIFY(accessibilityOn);
    QSettings().clear();
}

void AccessibilityTest::screenReaderReadsAndPressesThePanel_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("press");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");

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

    UrlRecorder links({u"spotify"_s});
    FakeSpotify spotify;
    QVERIFY(spotify.start({{u"artUrl"_s, QString()}, {u"title"_s, u"Veridis Quo"_s},
        {u"artists"_s, QStringList{u"Daft Punk"_s}}, {u"position"_s, qint64(83'000'000)},
        {u"length"_s, qint64(345'000'000)}}));
    Player player;
    Search search(QUrl(u"https://127.0.0.1:9"_s), QUrl(u"https://127.0.0.1:9"_s));
    Panel panel(&player, &search);
    panel.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.view.get()));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), u"Veridis Quo"_s, patience);
    QVERIFY(spotify.configure({{u"mode"_s, mode}}));
    if (mode == u"deny"_s)
        QTRY_COMPARE_WITH_TIMEOUT(player.error(), permission, patience);
    spotify.clearCalls();

    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(u"/usr/bin/python3"_s,
        QStringList{QStringLiteral(QUILLO_ATSPI_SCRIPT), QString::number(QCoreApplication::applicationPid())}
            + press);
    // The panel answers the reader from this event loop, so it keeps running meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, patience);
    const QStringList lines
        = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QString tree = lines.join(u'\n');
    for (const QString &button : press)
        QVERIFY2(lines.contains(u"pressed "_s + button), qPrintable(tree));

    for (const QString &line : shown)
        QVERIFY2(lines.contains(line), qPrintable(line + u" is missing from:\n"_s + tree));
    for (const QString &line : hidden)
        QVERIFY2(!lines.contains(line), qPrintable(line + u" is shown in:\n"_s + tree));
    const QStringList field = lines.filter(u"|Find a song or artist"_s);
    QVERIFY2(field.size() == 1
            && (field.constFirst().startsWith(u"entry|"_s) || field.constFirst().startsWith(u"text|"_s)),
        qPrintable(tree));

    if (mode == u"normal"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(spotify.commands().contains(u"Next"_s), patience);
        QTest::qWait(500);
        QCOMPARE(spotify.commands().count(u"Next"_s), 1);
    } else {
        QCOMPARE(links.opened, QStringList{u"spotify:"_s});
        QTest::qWait(500);
        QVERIFY(!spotify.commands().contains(u"Next"_s));
    }
}

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
